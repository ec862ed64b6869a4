#pragma once

#include "common/time_samples.h"
#include "recording/minmax_pyramid.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace rv {

// The points to draw of one series: x is the sample number, y the value (NaN breaks the line).
struct PlotPoints
{
    std::vector<double> x;
    std::vector<double> y;
    bool decimated = false; // lowest and highest value per pixel column rather than the samples

    // Lowest and highest y of the points whose x lies in [from, to] (the points just outside,
    // which only lead the line to the edges, do not count).
    MinMax extentWithin(double from, double to) const;
};

// The last minute of a live chart, kept compactly beside the newest 200 points it shows: rows of
// one value per series as floats (a display needs no more), the sample numbers implicit in runs
// of consecutive samples, and each packet's arrival time so that what is older than a minute can
// go. Storage comes in blocks of rows that are reused, so appending allocates nothing per point
// and the memory follows the data rate, up to a hard limit of kMaxRows rows however fast the
// samples come.
//
// A packet's rows take their sample numbers from the first list; the other lists give their
// values in the same order (the live pipeline hands every series of a chart the same samples),
// and a list shorter than the first leaves the rest of its rows without a value.
class ChartHistory
{
public:
    static constexpr std::int64_t kKeepMs = 60'000;
    static constexpr std::int64_t kMaxRows = std::int64_t{1} << 19; // a minute at ~8,700 samples/s
    static constexpr std::int64_t kBlockRows = 4096;

    explicit ChartHistory(int series = 1);

    // Forgets everything and takes `series` series from now on.
    void reset(int series);
    // One packet, arrived at `nowMs` (monotonic). Rows whose packet arrived more than kKeepMs
    // before `nowMs` go. Sample numbers that do not go on from the newest row kept (the link
    // started counting anew) start the history afresh.
    void append(const std::vector<TimeSeriesPoints> &lists, std::int64_t nowMs);

    int seriesCount() const { return m_series; }
    std::int64_t rows() const { return m_end - m_begin; }
    bool empty() const { return m_end == m_begin; }
    // The oldest and newest sample numbers kept (meaningless when empty).
    std::int64_t firstSample() const { return empty() ? 0 : sampleAt(0); }
    std::int64_t lastSample() const { return m_lastSample; }
    // Row r of the history, 0 the oldest kept.
    std::int64_t sampleAt(std::int64_t r) const;
    double valueAt(int series, std::int64_t r) const;
    // The first row whose sample number is at least `sample` (rows() when none is).
    std::int64_t rowAtOrAfter(double sample) const;
    // Heap bytes held (blocks, the spare block and the run records).
    std::size_t bytes() const;

    // The points to draw of `series` for the samples [from, to] on `width` pixel columns: the
    // rows themselves (with one more at each side, so the line runs to the edges) when there are
    // at most two per column, else the lowest and highest value of each column.
    void plotPoints(int series, double from, double to, int width, PlotPoints &out) const;

private:
    struct Run
    {
        std::int64_t row;    // absolute row of its first sample
        std::int64_t sample; // its sample number; the run's rows count on by one
        std::int64_t arrivedMs;
    };
    float *slot(int series, std::int64_t absoluteRow) const;
    const Run &runOf(std::int64_t absoluteRow) const;
    void pushRow(std::int64_t sample, std::int64_t nowMs);
    void dropBefore(std::int64_t absoluteRow);

    int m_series = 1;
    // Rows are numbered absolutely from the first ever appended; [m_begin, m_end) are kept.
    std::int64_t m_begin = 0;
    std::int64_t m_end = 0;
    std::int64_t m_lastSample = 0; // of row m_end - 1
    std::int64_t m_blocksBase = 0; // absolute row of m_blocks.front()'s first row
    std::deque<std::unique_ptr<float[]>> m_blocks; // block: kBlockRows values of series 0, then 1, …
    std::unique_ptr<float[]> m_spare;              // the last block let go, for the next one needed
    std::deque<Run> m_runs;
};

// A copy of a chart's history taken when the chart pauses, as doubles with a min/max pyramid per
// series, so that a frame of any stretch of it costs about the plot's width, not the stretch.
class FrozenHistory
{
public:
    explicit FrozenHistory(const ChartHistory &history);
    FrozenHistory(const FrozenHistory &) = delete; // the pyramids point into the values
    FrozenHistory &operator=(const FrozenHistory &) = delete;

    std::int64_t rows() const { return static_cast<std::int64_t>(m_samples.size()); }
    int seriesCount() const { return static_cast<int>(m_values.size()); }
    // The samples covered, first and last (0, 0 when empty).
    std::int64_t firstSample() const { return m_samples.empty() ? 0 : m_samples.front(); }
    std::int64_t lastSample() const { return m_samples.empty() ? 0 : m_samples.back(); }
    std::size_t bytes() const;

    // As ChartHistory::plotPoints.
    void plotPoints(int series, double from, double to, int width, PlotPoints &out) const;

private:
    std::int64_t rowAtOrAfter(double sample) const;

    std::vector<std::int64_t> m_samples;
    std::vector<std::vector<double>> m_values;
    std::vector<std::unique_ptr<MinMaxPyramid>> m_pyramids;
};

} // namespace rv

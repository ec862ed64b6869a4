/*
 * Keeps a live chart's recent rows in reusable float blocks, with run records for sample numbers
 * and arrival times, and makes a frozen copy in doubles with min/max pyramids for a paused chart.
 * Both turn a stretch of samples into plot points through the shared buildPoints. append feeds
 * ChartHistory one packet at a time: pushRow adds blocks and runs, and dropBefore ages rows out
 * and caps their count, keeping the last whole block let go as the spare. Reads go through
 * rowAtOrAfter, which maps sample numbers to rows over the runs, and slot, which finds a value
 * inside its block.
 */
#include "ui/instruments/chart_history.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The first sample number above `to`: sample numbers are whole, so [from, to] ends before it.
double pastEnd(double to)
{
    // Example: to 99.5 gives 100 and to 100 gives 101, so a sample numbered 100 is inside [from,
    // 100] but not inside [from, 99.5].
    return std::floor(to) + 1.0;
}

// The points of rows [a, b) on `width` columns (see ChartHistory::plotPoints); `sample(r)` and
// `value(r)` read row r of `rows`, `minMax(a, b)` the extent of rows [a, b).
template <class Sample, class Value, class Extent>
void buildPoints(std::int64_t a, std::int64_t b, std::int64_t rows, int width, Sample sample, Value value,
                 Extent minMax, PlotPoints &out)
{
    out.x.clear();
    out.y.clear();
    out.decimated = false;
    // No rows or no columns give no points, with decimated left false.
    if (rows <= 0 || width <= 0)
        return;
    const auto push = [&](double x, double y) {
        out.x.push_back(x);
        out.y.push_back(y);
    };
    // Few enough rows are drawn as they are, from row a-1 through row b, clamped to 0 and rows();
    // e.g. a 10 and b 50 on width 100 give rows 9 to 50.
    if (b - a <= 2 * static_cast<std::int64_t>(width)) {
        for (std::int64_t r = std::max<std::int64_t>(a - 1, 0); r < std::min(b + 1, rows); ++r)
            push(static_cast<double>(sample(r)), value(r));
        return;
    }
    // Too many rows: each column gives at most two points, lowest then highest, both at its first
    // row's sample. With one outside row at each end, that is at most 2 * width + 2 points, which
    // is what is reserved.
    out.decimated = true;
    out.x.reserve(static_cast<std::size_t>(2 * width + 2));
    out.y.reserve(static_cast<std::size_t>(2 * width + 2));
    if (a > 0)
        push(static_cast<double>(sample(a - 1)), value(a - 1));
    for (int c = 0; c < width; ++c) {
        const std::int64_t from = MinMaxPyramid::columnStart(a, b, width, c);
        const std::int64_t to = MinMaxPyramid::columnStart(a, b, width, c + 1);
        const MinMax m = minMax(from, to);
        const auto x = static_cast<double>(sample(from));
        // A column with no values gives a NaN point, which breaks the line across it.
        if (m.empty()) {
            push(x, kNaN);
            continue;
        }
        push(x, m.min);
        // A column whose values are all the same gives a single point.
        if (m.max != m.min)
            push(x, m.max);
    }
    if (b < rows)
        push(static_cast<double>(sample(b)), value(b));
}

} // namespace

MinMax PlotPoints::extentWithin(double from, double to) const
{
    // The NaN bounds take the first value found, since every comparison with NaN is false; with no
    // point inside [from, to] both stay NaN.
    MinMax m{kNaN, kNaN};
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (x[k] < from || x[k] > to || std::isnan(y[k]))
            continue;
        if (!(m.min <= y[k]))
            m.min = y[k];
        if (!(m.max >= y[k]))
            m.max = y[k];
    }
    return m;
}

// ---------------------------------------------------------------------------------------------
// ChartHistory

ChartHistory::ChartHistory(int series)
{
    reset(series);
}

void ChartHistory::reset(int series)
{
    // At least one series. Blocks hold kBlockRows * m_series floats, so a spare sized for another
    // series count cannot be reused; with the same count the first block is kept as the spare, so
    // the next append allocates nothing.
    series = std::max(series, 1);
    if (series != m_series)
        m_spare.reset(); // blocks of the wrong size
    else if (!m_spare && !m_blocks.empty())
        m_spare = std::move(m_blocks.front());
    m_series = series;
    // Absolute row numbers start again at 0, with no blocks held.
    m_begin = m_end = m_blocksBase = 0;
    m_blocks.clear();
    m_runs.clear();
}

float *ChartHistory::slot(int series, std::int64_t absoluteRow) const
{
    const std::int64_t at = absoluteRow - m_blocksBase;
    // Precondition: absoluteRow lies in the blocks held. Example: with kBlockRows 4096 and
    // m_blocksBase 0, row 5000 of series 1 is in block 1 at 1 * 4096 + 904.
    return m_blocks[static_cast<std::size_t>(at / kBlockRows)].get() + series * kBlockRows + at % kBlockRows;
}

const ChartHistory::Run &ChartHistory::runOf(std::int64_t absoluteRow) const
{
    // Finds the last run starting at or before the row. dropBefore keeps the run covering m_begin
    // at the front, so every kept row has one.
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), absoluteRow,
                                        [](std::int64_t row, const Run &run) { return row < run.row; });
    return *std::prev(after);
}

std::int64_t ChartHistory::sampleAt(std::int64_t r) const
{
    const std::int64_t absolute = m_begin + r;
    const Run &run = runOf(absolute);
    // Example: run {row 100, sample 5000} gives row 103 the sample 5003.
    return run.sample + (absolute - run.row);
}

double ChartHistory::valueAt(int series, std::int64_t r) const
{
    return *slot(series, m_begin + r);
}

std::int64_t ChartHistory::rowAtOrAfter(double sample) const
{
    if (empty() || sample <= static_cast<double>(sampleAt(0)))
        return 0;
    // The last run starting at or before `sample`; its rows count on by one until the next run.
    auto after = std::upper_bound(m_runs.begin(), m_runs.end(), sample,
                                  [](double s, const Run &run) { return s < static_cast<double>(run.sample); });
    const Run &run = *std::prev(after);
    const std::int64_t runEnd = after == m_runs.end() ? m_end : after->row;
    // A sample that falls between two runs ends on the next run's first row. Example: runs {row
    // 10, sample 100} and {row 15, sample 200}: 102.5 gives offset 3, row 13 (sample 103); 150
    // gives min(60, 15), row 15 (sample 200).
    const auto offset = static_cast<std::int64_t>(std::ceil(sample - static_cast<double>(run.sample)));
    const std::int64_t absolute = std::min(run.row + offset, runEnd);
    // The front run may begin before m_begin, and a sample past the newest gives m_end, which
    // becomes rows().
    return std::clamp(absolute, m_begin, m_end) - m_begin;
}

void ChartHistory::pushRow(std::int64_t sample, std::int64_t nowMs)
{
    // Every block held is full: take the spare, or allocate a new one sized for all series.
    if (m_end - m_blocksBase == static_cast<std::int64_t>(m_blocks.size()) * kBlockRows) {
        if (!m_spare)
            m_spare.reset(new float[static_cast<std::size_t>(kBlockRows * m_series)]);
        m_blocks.push_back(std::move(m_spare));
    }
    // A new run opens when there is none, when the arrival time differs, or when the sample does
    // not follow the last one by exactly one; otherwise the row joins the last run and needs no
    // record.
    if (m_runs.empty() || m_runs.back().arrivedMs != nowMs || sample != m_lastSample + 1)
        m_runs.push_back({m_end, sample, nowMs});
    m_lastSample = sample;
    ++m_end;
}

void ChartHistory::dropBefore(std::int64_t absoluteRow)
{
    // Clamped, so m_begin never moves backwards or past m_end.
    m_begin = std::clamp(absoluteRow, m_begin, m_end);
    // Keeps the run that covers m_begin at the front.
    while (m_runs.size() > 1 && m_runs[1].row <= m_begin)
        m_runs.pop_front();
    if (m_begin == m_end)
        m_runs.clear();
    // Blocks lying wholly before m_begin go. The last one let go becomes the spare and frees any
    // earlier spare, so at most one spare is held.
    while (m_begin - m_blocksBase >= kBlockRows) {
        m_spare = std::move(m_blocks.front());
        m_blocks.pop_front();
        m_blocksBase += kBlockRows;
    }
}

void ChartHistory::append(const std::vector<TimeSeriesPoints> &lists, std::int64_t nowMs)
{
    if (lists.empty() || lists.front().empty())
        return;
    const TimeSeriesPoints &rows0 = lists.front();
    // A first sample not above the newest one kept means the link counted anew, so the history
    // starts afresh with the same series count. Together with the skip below, this keeps sample
    // numbers strictly rising across rows, which the searches in rowAtOrAfter rely on.
    if (!empty() && rows0.front().time <= m_lastSample)
        reset(m_series);

    // Each packet opens a run of its own, for its arrival time, unless it goes on from the last
    // one in the same millisecond.
    std::int64_t previous = std::numeric_limits<std::int64_t>::min();
    for (std::size_t j = 0; j < rows0.size(); ++j) {
        const std::int64_t sample = rows0[j].time;
        if (sample <= previous)
            continue; // out of order within a packet: not something the link does; keep order
        previous = sample;
        const std::int64_t row = m_end;
        pushRow(sample, nowMs);
        // Taken only after pushRow, which makes sure the row's block exists.
        float *values = slot(0, row); // series s sits kBlockRows further on per series
        for (int s = 0; s < m_series; ++s) {
            const auto k = static_cast<std::size_t>(s);
            // Lists beyond m_series are ignored; a missing list or value is stored as NaN.
            const bool has = k < lists.size() && j < lists[k].size();
            values[s * kBlockRows] = has ? static_cast<float>(lists[k][j].value) : std::numeric_limits<float>::quiet_NaN();
        }
    }
    // With a monotonic nowMs, arrival times only rise, so runs age from the front. Each pass drops
    // the oldest run's rows, or every row when it is the only run, and that also pops the run.
    while (!m_runs.empty() && nowMs - m_runs.front().arrivedMs > kKeepMs)
        dropBefore(m_runs.size() > 1 ? m_runs[1].row : m_end);
    // Then the hard cap: only the newest kMaxRows rows stay.
    if (rows() > kMaxRows)
        dropBefore(m_end - kMaxRows);
}

std::size_t ChartHistory::bytes() const
{
    const std::size_t block = static_cast<std::size_t>(kBlockRows * m_series) * sizeof(float);
    return (m_blocks.size() + (m_spare ? 1 : 0)) * block + m_runs.size() * sizeof(Run);
}

void ChartHistory::plotPoints(int series, double from, double to, int width, PlotPoints &out) const
{
    const std::int64_t a = rowAtOrAfter(from);
    // Rows [a, b) hold the samples in [from, to], using pastEnd for the upper end.
    const std::int64_t b = rowAtOrAfter(pastEnd(to));
    const auto extent = [&](std::int64_t lo, std::int64_t hi) {
        MinMax m{kNaN, kNaN};
        // Scans every row of the column, unlike the pyramid in FrozenHistory; NaN values are
        // skipped, and the bounds take their first value as in extentWithin.
        for (std::int64_t r = lo; r < hi;) {
            // Block by block: the values of one block lie side by side.
            const std::int64_t absolute = m_begin + r;
            // Example: 4096 rows a block, starting at position 4000 of its block with 500 rows to
            // go: 96 rows are read here, then the rest from the next block.
            const std::int64_t inBlock = (absolute - m_blocksBase) % kBlockRows;
            const std::int64_t n = std::min(hi - r, kBlockRows - inBlock);
            const float *v = slot(series, absolute);
            for (std::int64_t k = 0; k < n; ++k) {
                const double x = v[k];
                if (std::isnan(x))
                    continue;
                if (!(m.min <= x))
                    m.min = x;
                if (!(m.max >= x))
                    m.max = x;
            }
            r += n;
        }
        return m;
    };
    buildPoints(
        a, b, rows(), width, [&](std::int64_t r) { return sampleAt(r); },
        [&](std::int64_t r) { return valueAt(series, r); }, extent, out);
}

// ---------------------------------------------------------------------------------------------
// FrozenHistory

FrozenHistory::FrozenHistory(const ChartHistory &history)
{
    const std::int64_t rows = history.rows();
    m_samples.reserve(static_cast<std::size_t>(rows));
    // Sample numbers are written out one per row, so a lookup is a plain binary search.
    for (std::int64_t r = 0; r < rows; ++r)
        m_samples.push_back(history.sampleAt(r));
    m_values.resize(static_cast<std::size_t>(history.seriesCount()));
    for (int s = 0; s < history.seriesCount(); ++s) {
        std::vector<double> &values = m_values[static_cast<std::size_t>(s)];
        values.reserve(static_cast<std::size_t>(rows));
        for (std::int64_t r = 0; r < rows; ++r)
            values.push_back(history.valueAt(s, r));
        // m_values was sized before this loop, and this series' values are all in place before its
        // pyramid is built over them.
        m_pyramids.push_back(std::make_unique<MinMaxPyramid>(values));
    }
}

std::size_t FrozenHistory::bytes() const
{
    // Counts capacity, the memory actually reserved, rather than size.
    std::size_t total = m_samples.capacity() * sizeof(std::int64_t);
    for (std::size_t s = 0; s < m_values.size(); ++s)
        total += m_values[s].capacity() * sizeof(double) + m_pyramids[s]->bytes();
    return total;
}

std::int64_t FrozenHistory::rowAtOrAfter(double sample) const
{
    // m_samples rises strictly, so lower_bound finds the first sample at or above `sample`, or
    // rows() when there is none.
    return std::lower_bound(m_samples.begin(), m_samples.end(), sample,
                            [](std::int64_t s, double x) { return static_cast<double>(s) < x; })
           - m_samples.begin();
}

void FrozenHistory::plotPoints(int series, double from, double to, int width, PlotPoints &out) const
{
    const std::vector<double> &values = m_values[static_cast<std::size_t>(series)];
    const MinMaxPyramid &pyramid = *m_pyramids[static_cast<std::size_t>(series)];
    buildPoints(
        rowAtOrAfter(from), rowAtOrAfter(pastEnd(to)), rows(), width,
        [&](std::int64_t r) { return m_samples[static_cast<std::size_t>(r)]; },
        [&](std::int64_t r) { return values[static_cast<std::size_t>(r)]; },
        [&](std::int64_t a, std::int64_t b) { return pyramid.range(a, b); }, out);
}

} // namespace rv

#pragma once

#include "common/time_samples.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace rv {

// One named series of a time-line chart.
struct ChartSeries
{
    QString name;
    TimeSeriesPoints points;
};

// The vertical extent of the points on show, already widened so that a flat line or an empty
// chart still gets a usable axis.
struct ValueRange
{
    double lower = -1.0;
    double upper = 1.0;
};

// The range for values from `lo` to `hi` (the default one when lo > hi or either is NaN).
ValueRange fittedRange(double lo, double hi);

// What a time-line chart remembers, without any drawing: the series with their points, the
// append counters and the horizontal window. Appending is a plain list append; the chart is
// redrawn (and the series trimmed to their newest points) only once the first series has grown
// by more than `kRedrawStep` points since the last redraw, so a 16-point packet costs one redraw
// and single points one redraw in three.
class TimeLineChartState
{
public:
    static constexpr int kWindowPoints = 200;
    static constexpr int kRedrawStep = 2;

    TimeLineChartState();

    // New empty series, one per name, in order. The append counters carry on.
    void updateSeries(const QStringList &names);

    // Appends list i to series i (extra lists are ignored, missing ones append nothing); the
    // first list's length counts as the number of points appended. Returns true when this append
    // redraws: the window has then been updated.
    bool appendSeriesData(const std::vector<TimeSeriesPoints> &lists);

    // Trims every series to its newest kWindowPoints points and moves the horizontal window to
    // the points kept: from the oldest point of series 0 to the newest point of series 1. A
    // series without points lends the window to those that have some, and a window of no width
    // is widened by 1, so a chart with one series (or none) never reads past its lists.
    void updateWindow();

    // The extent of the values of all series, with a small margin.
    ValueRange valueRange() const;

    const std::vector<ChartSeries> &seriesList() const { return m_series; }
    std::int64_t lastRedrawCount() const { return m_lastRedrawCount; }
    std::int64_t appendedCount() const { return m_appendedCount; }
    std::int64_t domainStart() const { return m_domainStart; }
    std::int64_t domainEnd() const { return m_domainEnd; }

private:
    std::int64_t m_lastRedrawCount = 0;
    std::int64_t m_appendedCount = 0;
    std::int64_t m_domainStart = 0;
    std::int64_t m_domainEnd = kWindowPoints;
    std::vector<ChartSeries> m_series;
};

} // namespace rv

/*
 * Decides whether a time-line chart needs repainting by comparing what it shows now with a stored
 * copy of what it showed last, with times made relative to the window's start. changedTo checks
 * the value range, the series count and then each series through sameLine, and it stores the new
 * picture only when something differs.
 */
#include "ui/instruments/chart_picture.h"

namespace rv {

bool ChartPicture::isFlat(const TimeSeriesPoints &points)
{
    // NaN never equals itself, so a series holding one is never flat; an empty series counts as
    // flat.
    for (const TimeSamples &p : points)
        if (!(p.value == points.front().value))
            return false;
    return true;
}

bool ChartPicture::sameLine(const TimeSeriesPoints &now, std::int64_t start, std::int64_t width,
                            const Line &before, std::int64_t widthBefore)
{
    const TimeSeriesPoints &was = before.points;
    if (now.empty() || was.empty())
        return now.empty() && was.empty();
    // Flat lines match when their value matches and their ends sit at the same fractions of the
    // window width: e.g. a first point 50 into a 200-wide window and one 25 into a 100-wide window
    // both give 0.25.
    if (before.flat && isFlat(now)) {
        // The same straight line at the same places across the window, however wide it is.
        const auto place = [](std::int64_t t, std::int64_t w) { return w > 0 ? static_cast<double>(t) / w : 0.0; };
        return now.front().value == was.front().value
               && place(now.front().time - start, width) == place(was.front().time, widthBefore)
               && place(now.back().time - start, width) == place(was.back().time, widthBefore);
    }
    // Otherwise the windows must have the same width and every point must match in relative time
    // and in value.
    if (width != widthBefore || now.size() != was.size())
        return false;
    for (std::size_t k = 0; k < now.size(); ++k)
        if (now[k].time - start != was[k].time || !(now[k].value == was[k].value))
            return false;
    return true;
}

bool ChartPicture::changedTo(const TimeLineChartState &state)
{
    const std::int64_t start = state.domainStart();
    const std::int64_t width = state.domainEnd() - start;
    const ValueRange range = state.valueRange();
    const std::vector<ChartSeries> &series = state.seriesList();

    bool same = m_valid && range.lower == m_range.lower && range.upper == m_range.upper
                && series.size() == m_lines.size();
    for (std::size_t s = 0; same && s < series.size(); ++s)
        same = sameLine(series[s].points, start, width, m_lines[s], m_width);
    // When nothing changed, the stored picture stays as it was taken earlier.
    if (same)
        return false;

    m_valid = true;
    m_width = width;
    m_range = range;
    m_lines.resize(series.size());
    for (std::size_t s = 0; s < series.size(); ++s) {
        Line &line = m_lines[s];
        line.points = series[s].points;
        for (TimeSamples &point : line.points)
            point.time -= start;
        line.flat = isFlat(line.points);
    }
    return true;
}

} // namespace rv

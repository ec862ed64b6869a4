/*
 * Holds a time-line chart's series and decides when it redraws. appendSeriesData appends each
 * packet and counts the first list's points. Once that count has moved more than kRedrawStep since
 * the last redraw, updateWindow trims every series to its newest kWindowPoints and moves the
 * horizontal domain. valueRange pads the finite values into a vertical axis through fittedRange.
 */
#include "ui/instruments/timeline_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rv {

// Starts with one unnamed series, so appends before updateSeries still land somewhere.
TimeLineChartState::TimeLineChartState()
    : m_series(1)
{
}

void TimeLineChartState::updateSeries(const QStringList &names)
{
    m_series.clear();
    m_series.reserve(static_cast<std::size_t>(names.size()));
    for (const QString &name : names)
        m_series.push_back(ChartSeries{name, {}});
}

bool TimeLineChartState::appendSeriesData(const std::vector<TimeSeriesPoints> &lists)
{
    const std::size_t n = std::min(lists.size(), m_series.size());
    for (std::size_t i = 0; i < n; ++i)
        m_series[i].points.insert(m_series[i].points.end(), lists[i].begin(), lists[i].end());
    if (!lists.empty())
        m_appendedCount += static_cast<std::int64_t>(lists.front().size());

    // With kRedrawStep 2, single points redraw on every third append (moved 3 > 2), and a 16-point
    // packet redraws at once.
    const std::int64_t moved = m_appendedCount - m_lastRedrawCount;
    if (moved > kRedrawStep || moved < -kRedrawStep) {
        m_lastRedrawCount = m_appendedCount;
        updateWindow();
        return true;
    }
    return false;
}

void TimeLineChartState::updateWindow()
{
    for (ChartSeries &s : m_series) {
        if (s.points.size() > static_cast<std::size_t>(kWindowPoints))
            s.points.erase(s.points.begin(), s.points.end() - kWindowPoints);
    }

    const ChartSeries *first = nullptr; // where the window starts
    const ChartSeries *last = nullptr;  // where it ends
    // Series 0 gives the start and series 1 the end; if series 1 has no points, the end comes from
    // the last series that has points.
    if (!m_series.empty() && !m_series[0].points.empty())
        first = &m_series[0];
    if (m_series.size() > 1 && !m_series[1].points.empty())
        last = &m_series[1];
    for (const ChartSeries &s : m_series) {
        if (s.points.empty())
            continue;
        if (!first)
            first = &s;
        if (m_series.size() < 2 || m_series[1].points.empty())
            last = &s; // the last series that has points
    }
    if (first && last) {
        m_domainStart = first->points.front().time;
        m_domainEnd = last->points.back().time;
    }
    // With no points anywhere, the previous domain is kept.
    if (m_domainEnd <= m_domainStart)
        m_domainEnd = m_domainStart + 1;
}

ValueRange TimeLineChartState::valueRange() const
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const ChartSeries &s : m_series) {
        for (const TimeSamples &p : s.points) {
            if (!std::isfinite(p.value))
                continue; // a stray NaN must not blow the axis up; the line shows a gap there
            lo = std::min(lo, p.value);
            hi = std::max(hi, p.value);
        }
    }
    return fittedRange(lo, hi);
}

ValueRange fittedRange(double lo, double hi)
{
    // Also catches NaN and the untouched +inf/-inf pair from a chart with no finite values.
    if (!(lo <= hi))
        return {};
    if (hi - lo < 1e-9) {
        // A flat line at 50 gets pad 5 and becomes {45, 55}; one at 0 gets {-1, 1}.
        const double pad = std::max(1.0, std::fabs(hi) * 0.1);
        return {lo - pad, hi + pad};
    }
    // Values from 0 to 100 give {-5, 105}.
    const double margin = (hi - lo) * 0.05;
    return {lo - margin, hi + margin};
}

} // namespace rv

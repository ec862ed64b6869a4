/*
 * Holds, for each of the four review charts, a list of series indices. defaults places series with
 * known names by a fixed table, then gives each remaining series to whichever chart is shortest at
 * that moment. chartOf searches the lists and move takes a series out of its list before appending
 * it to another, so it never sits in two lists at once. seriesOf gives an empty list for a chart
 * number out of range.
 */
#include "recording/review_grouping.h"

#include <algorithm>

namespace rv {

namespace {

// The live charts' grouping, by signal name.
int defaultChartOf(const QString &name)
{
    // Each row is padded with nullptr to four entries, and the row index is the chart number.
    static const char *const kCharts[ReviewGrouping::kCharts][4] = {
        {"IA", "IB", "IC", nullptr},
        {"IQ", "IQRef", "ID", "IDRef"},
        {"ESpeed", nullptr, nullptr, nullptr},
        {"EElAngle", "Position", nullptr, nullptr},
    };
    for (int chart = 0; chart < ReviewGrouping::kCharts; ++chart) {
        for (const char *known : kCharts[chart]) {
            // The match is exact and case-sensitive: "ia" is not "IA".
            if (known && name == QLatin1String(known))
                return chart;
        }
    }
    return -1;
}

} // namespace

ReviewGrouping ReviewGrouping::defaults(const Recording &recording)
{
    ReviewGrouping g;
    std::vector<int> others;
    for (int i = 0; i < int(recording.series.size()); ++i) {
        const int chart = defaultChartOf(recording.series[std::size_t(i)].name);
        if (chart >= 0)
            g.m_charts[std::size_t(chart)].push_back(i);
        else
            others.push_back(i);
    }
    // Names the program does not know, once the known ones are placed: each to the emptiest chart.
    for (int i : others) {
        // min_element returns the first of equally short charts, so ties go to the lower chart
        // number. Example: sizes 3, 4, 1, 2 send the next unknown series to chart 2, and each
        // later one sees the updated sizes.
        auto emptiest = std::min_element(g.m_charts.begin(), g.m_charts.end(),
                                         [](const auto &a, const auto &b) { return a.size() < b.size(); });
        emptiest->push_back(i);
    }
    return g;
}

const std::vector<int> &ReviewGrouping::seriesOf(int chart) const
{
    // A static empty list lets an out-of-range chart return a reference that stays valid.
    static const std::vector<int> kNone;
    if (chart < 0 || chart >= kCharts)
        return kNone;
    return m_charts[std::size_t(chart)];
}

int ReviewGrouping::chartOf(int series) const
{
    for (int chart = 0; chart < kCharts; ++chart) {
        const auto &list = m_charts[std::size_t(chart)];
        if (std::find(list.begin(), list.end(), series) != list.end())
            return chart;
    }
    return -1;
}

bool ReviewGrouping::move(int series, int chart)
{
    const int now = chartOf(series);
    // chartOf gives -1 for a series in no list, which covers indices the recording does not have.
    if (now < 0 || chart < 0 || chart >= kCharts || now == chart)
        return false;
    auto &from = m_charts[std::size_t(now)];
    // The find cannot miss, because chartOf has just found the series in this list.
    from.erase(std::find(from.begin(), from.end(), series));
    m_charts[std::size_t(chart)].push_back(series);
    return true;
}

} // namespace rv

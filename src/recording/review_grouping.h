#pragma once

#include "recording/recording.h"

#include <array>
#include <vector>

namespace rv {

// Which series of a recording each of the four review charts shows, by index into
// Recording::series. By default they are grouped as the live charts are: phase currents (IA, IB
// and the computed IC), dq currents (IQ, IQRef, ID, IDRef), speed (ESpeed), angle and position
// (EElAngle, Position). A signal with another name (a file from other firmware) goes to the chart
// with the fewest series. The user can move any series to any chart.
class ReviewGrouping
{
public:
    static constexpr int kCharts = 4;

    ReviewGrouping() = default;
    static ReviewGrouping defaults(const Recording &recording);

    const std::vector<int> &seriesOf(int chart) const;
    // The chart showing `series`, or -1.
    int chartOf(int series) const;
    // Moves `series` to the end of chart `chart`'s list. False (nothing changed) for an unknown
    // series or chart, or when it is there already.
    bool move(int series, int chart);

private:
    std::array<std::vector<int>, kCharts> m_charts;
};

} // namespace rv

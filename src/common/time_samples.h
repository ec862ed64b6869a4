#pragma once

#include <cstdint>
#include <vector>

namespace rv {

// One point of a live chart: the running sample number (the horizontal coordinate) and the
// value. The live pipeline makes them, the time-line chart keeps the newest of them.
struct TimeSamples
{
    std::int64_t time = 0;
    double value = 0.0;

    bool operator==(const TimeSamples &) const = default;
};

// The points of one series, oldest first.
using TimeSeriesPoints = std::vector<TimeSamples>;

} // namespace rv

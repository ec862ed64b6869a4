/*
 * Summarises each series of a recording in order: count, min, max, mean and RMS over the values
 * that are not NaN. A series with no values keeps count zero and NaN figures.
 */
#include "recording/recording_stats.h"

#include "recording/recording.h"

#include <cmath>
#include <limits>

namespace rv {

std::vector<SignalStats> recordingStats(const Recording &recording)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    std::vector<SignalStats> out;
    out.reserve(recording.series.size());
    for (const RecordingSeries &s : recording.series) {
        SignalStats st{s.name, s.computed, 0, kNaN, kNaN, kNaN, kNaN};
        // Sums in long double: a ten-minute file adds millions of values.
        long double sum = 0;
        long double squares = 0;
        for (double v : s.values) {
            if (std::isnan(v))
                continue;
            // The first value seeds both min and max through the zero count, so NaN never takes
            // part in a comparison.
            if (st.count == 0 || v < st.min)
                st.min = v;
            if (st.count == 0 || v > st.max)
                st.max = v;
            sum += v;
            squares += static_cast<long double>(v) * v;
            ++st.count;
        }
        if (st.count > 0) {
            st.mean = static_cast<double>(sum / st.count);
            // RMS is the root of the mean square. Example: values 3 and -3 give mean 0 and RMS 3.
            st.rms = static_cast<double>(std::sqrt(squares / st.count));
        }
        out.push_back(st);
    }
    return out;
}

} // namespace rv

#pragma once

#include <QString>

#include <vector>

namespace rv {

struct Recording;

// Summary of one signal over a whole recording; gaps are not values. With no value at all the
// figures are NaN.
struct SignalStats
{
    QString name;
    bool computed = false;
    qint64 count = 0;
    double min;
    double max;
    double mean;
    double rms;
};

// Every series of the recording, in its order (the file's signals, then the computed ones).
std::vector<SignalStats> recordingStats(const Recording &recording);

} // namespace rv

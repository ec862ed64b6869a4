#pragma once

#include "recording/recording.h"
#include "recording/review_viewport.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace rv {

// The value of one series at a row. The 32-bit signals carry a value in every sixteenth row only,
// so a row without one reads the nearest row within kReach that has one (`row` says which); a
// series with no value that near reads as a gap (NaN), never as zero.
struct SeriesReading
{
    int series = -1;
    qint64 row = -1;
    double value = 0;
    bool gap() const;
};

inline constexpr qint64 kReadingReach = 16;

SeriesReading readSeries(const Recording &recording, int series, qint64 row);
// Every series of the recording at `row` (clamped to the rows), in series order.
std::vector<SeriesReading> readAll(const Recording &recording, qint64 row);

// Two cursors A and B: the time between them and the change of every series.
struct CursorDelta
{
    qint64 rowA = 0;
    qint64 rowB = 0;
    double samples = 0;           // B - A, in samples
    std::optional<double> seconds; // B - A in seconds, with a rate
    // 1/Δt in hertz with a rate, per sample without one; none when the cursors coincide.
    std::optional<double> inverse;
    std::vector<double> valueDelta; // per series: B - A (NaN when either reads a gap)
};

CursorDelta cursorDelta(const Recording &recording, const ReviewTimeAxis &axis, qint64 rowA, qint64 rowB);

// A value for the readout: a few significant digits, "—" for a gap.
QString readingText(double value);

} // namespace rv

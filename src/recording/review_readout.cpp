/*
 * Reads series values at rows for the review readouts and measures the change between two cursors.
 * readSeries searches outward from a row for up to kReadingReach rows. readAll and cursorDelta
 * clamp their rows into the recording before reading every series. cursorDelta turns the row
 * difference into seconds through the axis when it has a rate. readingText formats a value to four
 * significant digits.
 */
#include "recording/review_readout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

bool SeriesReading::gap() const
{
    // A reading is a gap when no row within reach had a value.
    return row < 0 || std::isnan(value);
}

SeriesReading readSeries(const Recording &recording, int series, qint64 row)
{
    SeriesReading r{series, -1, kNaN};
    // Out-of-range input returns row -1 and NaN, a gap, rather than a value of zero.
    if (series < 0 || series >= int(recording.series.size()) || row < 0 || row >= recording.rows)
        return r;
    const std::vector<double> &v = recording.series[std::size_t(series)].values;
    const qint64 size = qint64(v.size());
    // Outward from the row; at equal distance the earlier row wins, it was already known then.
    for (qint64 d = 0; d <= kReadingReach; ++d) {
        // Example: row 20 with values only at rows 16 and 32 finds row 16 at distance 4. At
        // distance 0 the same row is simply checked twice.
        for (const qint64 at : {row - d, row + d}) {
            if (at >= 0 && at < size && !std::isnan(v[std::size_t(at)])) {
                r.row = at;
                r.value = v[std::size_t(at)];
                return r;
            }
        }
    }
    return r;
}

std::vector<SeriesReading> readAll(const Recording &recording, qint64 row)
{
    std::vector<SeriesReading> out;
    out.reserve(recording.series.size());
    // For an empty recording the row clamps to 0, which readSeries rejects, so every reading is a
    // gap.
    const qint64 at = std::clamp<qint64>(row, 0, std::max<qint64>(0, recording.rows - 1));
    for (int i = 0; i < int(recording.series.size()); ++i)
        out.push_back(readSeries(recording, i, at));
    return out;
}

CursorDelta cursorDelta(const Recording &recording, const ReviewTimeAxis &axis, qint64 rowA, qint64 rowB)
{
    CursorDelta d;
    const qint64 last = std::max<qint64>(0, recording.rows - 1);
    d.rowA = std::clamp<qint64>(rowA, 0, last);
    d.rowB = std::clamp<qint64>(rowB, 0, last);
    // The difference is negative when B lies before A, so the seconds keep that sign.
    d.samples = double(d.rowB - d.rowA);
    if (axis.hasSeconds())
        d.seconds = axis.secondsOf(d.samples);
    // A frequency: the same whichever cursor is the later one.
    if (d.samples != 0)
        d.inverse = 1.0 / std::abs(d.seconds ? *d.seconds : d.samples);
    d.valueDelta.reserve(recording.series.size());
    for (int i = 0; i < int(recording.series.size()); ++i) {
        const SeriesReading a = readSeries(recording, i, d.rowA);
        const SeriesReading b = readSeries(recording, i, d.rowB);
        // A gap at either cursor gives NaN instead of a difference against a missing value.
        d.valueDelta.push_back(a.gap() || b.gap() ? kNaN : b.value - a.value);
    }
    return d;
}

QString readingText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("—");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
    // Four significant digits, never in exponent form: the readouts sit in a column and are read
    // by technicians, not parsed.
    const double magnitude = std::abs(value);
    // Decimals are 3 minus the decimal exponent, clamped to 0–6. Examples: 123.456 gives 1
    // decimal, "123.5"; 0.001234 gives 6, "0.001234"; 12345 gives 0, "12345".
    const int decimals = magnitude > 0 ? std::clamp(3 - int(std::floor(std::log10(magnitude))), 0, 6) : 0;
    QString text = QString::number(value, 'f', decimals);
    // Rounding a tiny negative value can leave "-0.000", so the sign is dropped when only zeros
    // and the point remain.
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).remove(QLatin1Char('0')).remove(QLatin1Char('.')).isEmpty())
        text.remove(0, 1);
    return text;
}

} // namespace rv

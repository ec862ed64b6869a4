#pragma once

#include "common/localizations.h"
#include "recording/recording.h"
#include "recording/recording_rate.h"
#include "recording/review_viewport.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace rv {

// What the review page writes about a recording, decided without widgets: the rate line, the
// crosshair and cursor readouts, legend names and the names of exported files.
namespace review_text {

// The rows a view of [from, to) shows whole or in part: [first, end), inside the recording.
struct RowRange
{
    qint64 first = 0;
    qint64 end = 0;
    qint64 count() const { return end - first; }
};
RowRange visibleRows(const ReviewViewport &viewport);

// A series' name in a legend: the file's own name, with a note when the program computed it.
QString seriesLabel(const RecordingSeries &series, const UiContext &ui);

// "Rate: 5500 samples/s — estimated: 330000 rows over 60 s …" or "… — set by you"; how the
// rate was found, or why there is none. `rows` is the recording's.
QString rateLine(const RateEstimate &estimate, std::optional<double> userRate, qint64 rows, const UiContext &ui);
// A rate for people and for editing: no more digits than it has (5500, 5512.5).
QString rateNumber(double samplesPerSecond);

// A time for people, in the unit that suits it: "182 µs", "12.5 ms", "3.20 s".
QString durationText(double seconds);

// The crosshair's line: the row, its time with a rate, and every series' value there.
QString crosshairLine(const Recording &recording, const ReviewTimeAxis &axis, qint64 row, const UiContext &ui);
// The cursors' line: where A and B are, Δt, 1/Δt and every series' Δvalue; with only A placed,
// A's values; empty with none.
QString cursorLine(const Recording &recording, const ReviewTimeAxis &axis, std::optional<qint64> rowA,
                   std::optional<qint64> rowB, const UiContext &ui);

// A file name stem for an export of rows [first, end) of the recording at `path`:
// "review_<file name>_<first>-<end>", letters, digits and a few marks only.
QString exportStem(const QString &path, RowRange rows);

} // namespace review_text
} // namespace rv

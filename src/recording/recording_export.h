#pragma once

#include <QByteArray>
#include <QString>

namespace rv {

struct Recording;

// Rows [from, to) of a recording in the file's own format: its header line, then each row's
// values as the writer prints them, a line without the 32-bit signals where the row had none, every
// line ended by "\r\n". Computed signals stay out: the file did not hold them.
QByteArray recordingRangeCsv(const Recording &recording, qint64 from, qint64 to);
// The same into a file, replaced only once complete. False with `error` set on failure.
bool exportRecordingRange(const Recording &recording, qint64 from, qint64 to, const QString &path, QString *error);

} // namespace rv

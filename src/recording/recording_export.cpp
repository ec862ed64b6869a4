/*
 * Writes a range of rows of a Recording back as CSV in the reader's format, either as bytes or
 * into a file. For each row, whether the last file column is finite decides between the full width
 * and shortWidth, so short lines stay short. Only the fileSignals columns are written, which
 * leaves the computed series out. exportRecordingRange builds the whole text in memory first and
 * then writes it through QSaveFile.
 */
#include "recording/recording_export.h"

#include "common/number.h"
#include "recording/recording.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace rv {

QByteArray recordingRangeCsv(const Recording &recording, qint64 from, qint64 to)
{
    // A from past the last row gives the header line alone.
    from = std::clamp<qint64>(from, 0, recording.rows);
    to = std::clamp<qint64>(to, from, recording.rows);
    const int width = static_cast<int>(recording.fileSignals.size());
    QByteArray out = recording.fileSignals.join(QLatin1Char(',')).toUtf8();
    out.append("\r\n");
    // A first guess of about ten bytes per value.
    out.reserve(out.size() + (to - from) * width * 10);
    for (qint64 row = from; row < to; ++row) {
        // The reader leaves gaps only in the 32-bit columns at the end, all of them at once.
        const bool full = std::isfinite(recording.series[static_cast<std::size_t>(width - 1)].values[static_cast<std::size_t>(row)]);
        const int count = full ? width : recording.shortWidth;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                out.append(',');
            appendRealText(out, recording.series[static_cast<std::size_t>(i)].values[static_cast<std::size_t>(row)]);
        }
        out.append("\r\n");
    }
    return out;
}

bool exportRecordingRange(const Recording &recording, qint64 from, qint64 to, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = recordingRangeCsv(recording, from, to);
    // Without a successful commit, QSaveFile discards its temporary file and leaves any existing
    // file at path as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace rv

/*
 * Turns a recording's status and malformed-line list into messages for the user, each passed
 * through UiContext::toLocal. The unreadable case appends the reader's own detail with its English
 * prefix cut off.
 */
#include "recording/recording_text.h"

#include <QStringList>

namespace rv {

namespace {

// The reader's own English reason after its fixed start ("cannot open PATH: ERROR"): the path and
// the system's error text, which read the same in any language.
QString detailAfter(const QString &problem, const QStringList &starts)
{
    // The first matching prefix wins. When none matches, the detail is empty and the message ends
    // at its colon.
    for (const QString &start : starts) {
        if (problem.startsWith(start))
            return problem.mid(start.size());
    }
    return QString();
}

} // namespace

QString recordingProblemText(const Recording &recording, const UiContext &ui)
{
    switch (recording.status) {
    case RecordingStatus::Ok:
        return QString();
    case RecordingStatus::Empty:
        return ui.toLocal(QStringLiteral("文件是空的：没有表头，也没有数据行"));
    case RecordingStatus::NoHeader:
        return ui.toLocal(QStringLiteral("文件没有表头：第一行不是信号名称的列表"));
    case RecordingStatus::Unreadable:
        return ui.toLocal(QStringLiteral("无法读取文件: "))
               + detailAfter(recording.problem, {QStringLiteral("cannot open "), QStringLiteral("cannot read ")});
    case RecordingStatus::Cancelled:
        return ui.toLocal(QStringLiteral("已取消读取"));
    }
    // Reached only for a status value outside the cases above.
    return QString();
}

QString malformedText(const Recording &recording, const UiContext &ui)
{
    if (recording.malformed <= 0)
        return QString();
    QStringList numbers;
    for (qint64 n : recording.malformedLines)
        numbers << QString::number(n);
    if (recording.malformed > recording.malformedLines.size())
        numbers << QStringLiteral("…");
    const QString lines = numbers.join(QStringLiteral(", "));
    // One malformed line uses a text without a count placeholder, so only the line list is filled
    // in.
    if (recording.malformed == 1)
        return ui.toLocal(QStringLiteral("1 行格式不对（第 %1 行）")).arg(lines);
    return ui.toLocal(QStringLiteral("%1 行格式不对（第 %2 行）")).arg(recording.malformed).arg(lines);
}

} // namespace rv

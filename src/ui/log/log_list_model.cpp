/*
 * Shows the logger's records as rows keyed by sequence number: row r is record m_first + r, and
 * data() finds that record in DebugLogger::logMsgs() by its offset from frontSequence(). refresh()
 * is the only method that adds or removes rows. It first drops rows whose numbers fell below the
 * log's front, then appends rows up to debugLogLastSequence(). The expanded set holds sequence
 * numbers rather than row indexes, so a row's state stays with its record while rows shift.
 */
#include "ui/log/log_list_model.h"

#include "logging/debuglog_sequence.h"
#include "logging/debuglogger.h"

#include <algorithm>

namespace rv {

namespace {

// The number of the oldest record in the log (the list holds the newest ones, in order).
std::uint64_t frontSequence()
{
    // Example: the last sequence is 120 and 20 records are held, so the front is 120 - 20 + 1 =
    // 101.
    return debugLogLastSequence() - DebugLogger::logMsgs().size() + 1;
}

} // namespace

LogListModel::LogListModel(QObject *parent) : QAbstractListModel(parent)
{
    refresh();
}

int LogListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no child rows.
    return parent.isValid() ? 0 : m_count;
}

QString LogListModel::messageOf(const LogRecord &record) const
{
    return record.msg.trimmed().isEmpty() ? m_emptyMessage : record.msg;
}

QString LogListModel::rowsText(const QList<int> &rows) const
{
    QStringList lines;
    lines.reserve(rows.size());
    for (int row : rows) {
        const QModelIndex i = index(row);
        QString message = i.data(MessageRole).toString();
        message.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines.append(i.data(TimestampRole).toString() + QLatin1Char(' ') + i.data(LevelRole).toString()
                     + QLatin1Char(' ') + message);
    }
    return lines.join(QLatin1Char('\n'));
}

void LogListModel::toggleExpanded(int row)
{
    if (row < 0 || row >= m_count)
        return;
    const std::uint64_t seq = m_first + static_cast<std::uint64_t>(row);
    // QSet::remove returns false when the number is absent, so one call toggles the row either
    // way.
    if (!m_expanded.remove(seq))
        m_expanded.insert(seq);
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {ExpandedRole});
}

QVariant LogListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_count)
        return {};
    // The logger's list may have moved on since the last refresh: find the row's record by its
    // number, and show nothing for a record already trimmed.
    const auto &records = DebugLogger::logMsgs();
    if (records.empty())
        return {};
    const std::uint64_t seq = m_first + static_cast<std::uint64_t>(index.row());
    const std::uint64_t front = frontSequence();
    // Example: m_first 101, row 3 gives seq 104; with front 103 and 10 records the offset is 1;
    // with front 105 the record is gone.
    if (seq < front || seq - front >= records.size())
        return {};
    const LogRecord &r = records[static_cast<std::size_t>(seq - front)];
    switch (role) {
    case Qt::DisplayRole:
    case MessageRole:
        return messageOf(r);
    case Qt::ToolTipRole:
        return r.timestamp + QLatin1Char(' ') + messageOf(r);
    case LevelRole:
        return r.level;
    case TimestampRole:
        return r.timestamp;
    case SequenceRole:
        return QVariant::fromValue<qulonglong>(seq);
    case ExpandedRole:
        return m_expanded.contains(seq);
    default:
        return {};
    }
}

LogListModel::Change LogListModel::refresh()
{
    Change change;
    const auto &records = DebugLogger::logMsgs();
    if (records.empty()) {
        if (m_count > 0) {
            // A cleared log removes every row in one range, and the expanded numbers go with them.
            beginRemoveRows({}, 0, m_count - 1);
            change.removedFromFront = m_count;
            m_count = 0;
            m_expanded.clear();
            endRemoveRows();
        }
        return change;
    }
    const std::uint64_t front = frontSequence();
    const std::uint64_t back = debugLogLastSequence();
    // Rows whose records are gone (trimmed, or cleared before newer records came).
    if (m_count > 0 && front > m_first) {
        // Capped at m_count. Example: m_first 101, m_count 20, front 106 gives gone = 5, so rows
        // 0–4 go, m_first becomes 106 and m_count 15; with front 200 all 20 rows go.
        const int gone = static_cast<int>(std::min<std::uint64_t>(front - m_first, static_cast<std::uint64_t>(m_count)));
        beginRemoveRows({}, 0, gone - 1);
        m_first += static_cast<std::uint64_t>(gone);
        const std::uint64_t first = m_first;
        // Forgets expanded states of trimmed records, so anyExpanded() reflects only rows still
        // shown.
        m_expanded.removeIf([first](std::uint64_t seq) { return seq < first; });
        m_count -= gone;
        change.removedFromFront = gone;
        endRemoveRows();
    }
    // With no rows left, numbering restarts at the log's front, skipping records that no longer
    // exist.
    if (m_count == 0)
        m_first = front;
    const std::uint64_t next = m_first + static_cast<std::uint64_t>(m_count);
    if (back >= next) {
        // Example: m_first 106, m_count 15 gives next 121; back 125 gives added = 5, inserted as
        // rows 15–19.
        const int added = static_cast<int>(back - next + 1);
        beginInsertRows({}, m_count, m_count + added - 1);
        m_count += added;
        change.appended = added;
        endInsertRows();
    }
    return change;
}

} // namespace rv

#pragma once

#include <QAbstractListModel>
#include <QSet>

#include <cstdint>

namespace rv {

struct LogRecord;

// The debug log's records as a list model for the log page, oldest first. refresh() brings the
// rows in line with DebugLogger::logMsgs() by the records' sequence numbers: records trimmed
// from the front are removed, new ones inserted at the end, and nothing else changes, so a view
// keeps its place instead of being reset on every tick.
class LogListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { LevelRole = Qt::UserRole + 1, TimestampRole, MessageRole, SequenceRole, ExpandedRole };

    explicit LogListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    struct Change
    {
        int removedFromFront = 0;
        int appended = 0;
    };
    // Applies the log's changes since the last call and says what they were.
    Change refresh();

    // Shown for a record whose message is empty or only blanks, so no row is blank.
    void setEmptyMessageText(const QString &text) { m_emptyMessage = text; }

    // The rows as plain text, one line per row in the given order: time, level letter and the
    // message as the row shows it (its line breaks as spaces).
    QString rowsText(const QList<int> &rows) const;

    // A row shows its whole message (wrapped) or one elided line; the choice follows the record
    // while it stays in the log.
    void toggleExpanded(int row);
    // Whether any row is shown whole (all others are one row high).
    bool anyExpanded() const { return !m_expanded.isEmpty(); }

    // Sequence number of the first row (meaningless while empty).
    std::uint64_t firstSequence() const { return m_first; }

private:
    QString messageOf(const LogRecord &record) const;

    std::uint64_t m_first = 1; // sequence number of row 0
    int m_count = 0;
    QString m_emptyMessage;
    QSet<std::uint64_t> m_expanded; // sequence numbers of the rows shown whole
};

} // namespace rv

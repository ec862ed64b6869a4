#pragma once

#include <QStyledItemDelegate>

namespace rv {

// One dense row of the log list: the level letter, the message on one line (its full text in the
// tooltip) or, for an expanded row, wrapped over as many lines as it needs, the time under it,
// and the level's icon on the right, all in the level's colour.
class LogRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The row height for a font: two text lines and the margins.
    static int rowHeight(const QFont &font);

    // How many rows were measured (for tests and the benchmark).
    int measured() const { return m_measured; }

private:
    mutable int m_measured = 0;
};

} // namespace rv

#pragma once

#include <QFont>
#include <QHash>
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

    // How many row heights were worked out from a font or a text (for tests and the benchmark).
    // The list asks for every row's height whenever a row is shown whole; a height already
    // known (a folded row in the same font, a whole row with the same text and width) is not
    // worked out again.
    int measured() const { return m_measured; }

private:
    struct WholeRow
    {
        QString message;
        int width = 0;
        int height = 0;
    };

    mutable int m_measured = 0;
    mutable QFont m_font;     // the font of the last layout...
    mutable int m_folded = -1; // ...and a folded row's height in it (-1: none yet)
    mutable QHash<quint64, WholeRow> m_whole; // rows shown whole, by record sequence
};

} // namespace rv

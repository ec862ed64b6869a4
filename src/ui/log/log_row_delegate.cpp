/*
 * Paints each log row and tells the view its height. A folded row's height comes from rowHeight():
 * one line of the view font, one line of a smaller font for the time, plus padding and margins.
 * sizeHint caches that height per font. An expanded row grows by the extra lines of its wrapped
 * message, measured with the same columnsOf() geometry and wrap flags that paint() draws with, so
 * the hint and the drawing agree. Expanded heights are cached by sequence number and reused only
 * when width and text still match; m_measured counts every height actually computed.
 */
#include "ui/log/log_row_delegate.h"

#include "ui/log/log_level_style.h"
#include "ui/log/log_list_model.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QPainter>

namespace rv {

namespace {
constexpr int kMargin = 1;   // between rows, like a card's margin
constexpr int kPadding = 6;
constexpr int kLeading = 22; // the level letter's column
constexpr int kIcon = 16;
const QColor kTimestampColour(255, 255, 255, 61); // white at 24 %
const QColor kSelectedColour(255, 255, 255, 31);  // white at 12 %, under the text

// Two pixels smaller but not below 8 px (13 px gives 11, 9 px gives 8), or 1.5 pt smaller but not
// below 6 pt when the font is sized in points.
QFont smaller(const QFont &font)
{
    QFont f = font;
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(8, f.pixelSize() - 2));
    else
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1.5));
    return f;
}
// TextWrapAnywhere lets a long token without spaces break mid-word instead of running past the
// text column.
constexpr int kWrapFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere;

// Where the message goes in a row: between the level letter and the icon.
struct Columns
{
    QRect lead;
    QRect icon;
    int textLeft;
    int textWidth;
};

Columns columnsOf(const QRect &row, const QFontMetrics &fm)
{
    Columns c;
    // Wide enough for the longest letter, "WTF".
    const int leading = std::max(kLeading, fm.horizontalAdvance(QStringLiteral("WTF")) + 4);
    c.lead = QRect(row.left() + kPadding, row.top(), leading, row.height());
    // The icon is centred vertically, its right edge kPadding inside the row.
    c.icon = QRect(row.right() - kPadding - kIcon, row.center().y() - kIcon / 2, kIcon, kIcon);
    c.textLeft = c.lead.right() + kPadding;
    // Clamped at zero so a very narrow row gives no negative width.
    c.textWidth = std::max(0, c.icon.left() - kPadding - c.textLeft);
    return c;
}

// The message's height when shown whole in `width` pixels.
int wrappedHeight(const QFontMetrics &fm, int width, const QString &message)
{
    // The very tall rectangle keeps the measured height from being cut off; width is at least 1 so
    // a zero-width column still measures.
    return fm.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), kWrapFlags, message).height();
}
} // namespace

int LogRowDelegate::rowHeight(const QFont &font)
{
    // Example: font height 16, smaller font height 13 gives 16 + 13 + 12 + 2 = 43.
    return QFontMetrics(font).height() + QFontMetrics(smaller(font)).height() + 2 * kPadding + 2 * kMargin;
}

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A new font changes every height, so both the folded height and all cached whole heights are
    // recomputed.
    if (m_folded < 0 || option.font != m_font) {
        ++m_measured;
        m_font = option.font;
        m_folded = rowHeight(m_font);
        m_whole.clear();
    }
    const int base = m_folded;
    const auto *view = qobject_cast<const QAbstractScrollArea *>(option.widget);
    // The viewport's width is used so the hint follows the visible width, which changes when the
    // scroll bar appears.
    const int width = view ? view->viewport()->width() : option.rect.width();
    if (!index.data(LogListModel::ExpandedRole).toBool())
        return QSize(width, base);
    const quint64 sequence = index.data(LogListModel::SequenceRole).toULongLong();
    const QString message = index.data(LogListModel::MessageRole).toString();
    // A cached height is reused only for the same width and text, so a resize or a changed message
    // measures again.
    if (auto it = m_whole.constFind(sequence); it != m_whole.cend() && it->width == width && it->message == message)
        return QSize(width, it->height);
    ++m_measured;
    const QFontMetrics fm(option.font);
    const Columns c = columnsOf(QRect(0, 0, width, base).adjusted(kMargin, kMargin, -kMargin, -kMargin), fm);
    // Adds only the lines beyond the first. Example: base 43, three wrapped lines of 16 px gives
    // 43 + (48 - 16) = 75.
    const int height = base + std::max(0, wrappedHeight(fm, c.textWidth, message) - fm.height());
    // Only rows a user opened land here; a long session of clicks is forgotten now and then.
    if (m_whole.size() > 256)
        m_whole.clear();
    m_whole.insert(sequence, WholeRow{message, width, height});
    return QSize(width, height);
}

void LogRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString letter = index.data(LogListModel::LevelRole).toString();
    const QString message = index.data(LogListModel::MessageRole).toString();
    const QString time = index.data(LogListModel::TimestampRole).toString();
    const LogLevelStyle style = logLevelStyle(letter);
    // Each side shrinks by kMargin, leaving a 2 px gap between neighbouring rows.
    const QRect row = option.rect.adjusted(kMargin, kMargin, -kMargin, -kMargin);

    p->save();
    // The selection fill is drawn before any text so the text stays on top.
    if (option.state & QStyle::State_Selected) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(kSelectedColour);
        p->drawRoundedRect(QRectF(row), 4, 4);
    }
    const QFontMetrics fm(option.font);
    const QFont small = smaller(option.font);
    const QFontMetrics sfm(small);
    const Columns c = columnsOf(row, fm);
    const QRect &lead = c.lead;
    const QRect &icon = c.icon;
    const int textLeft = c.textLeft;
    const int textWidth = c.textWidth;

    p->setFont(option.font);
    p->setPen(style.colour);
    p->drawText(lead, Qt::AlignVCenter | Qt::AlignLeft, letter);
    QRect title;
    if (index.data(LogListModel::ExpandedRole).toBool()) {
        // The title's height is the wrapped height, and the time is placed under its bottom edge.
        title = QRect(textLeft, row.top() + kPadding, textWidth, wrappedHeight(fm, textWidth, message));
        p->drawText(title, kWrapFlags, message);
    } else {
        // One line per row keeps the list dense; a click shows the whole text, so does the tooltip.
        QString firstLine = message;
        firstLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
        title = QRect(textLeft, row.top() + kPadding, textWidth, fm.height());
        p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(firstLine, Qt::ElideRight, textWidth));
    }
    p->setFont(small);
    p->setPen(kTimestampColour);
    // The time sits one pixel under the message in the smaller font.
    p->drawText(QRect(textLeft, title.bottom() + 1, textWidth, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter, time);
    paintLogLevelIcon(*p, icon, style);
    // Restoring the state saved above keeps this row's pen, font and brush from leaking into the
    // next row painted.
    p->restore();
}

} // namespace rv

#include "ui/log/log_row_delegate.h"

#include "ui/log/log_level_style.h"
#include "ui/log/log_list_model.h"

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

QFont smaller(const QFont &font)
{
    QFont f = font;
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(8, f.pixelSize() - 2));
    else
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1.5));
    return f;
}
} // namespace

int LogRowDelegate::rowHeight(const QFont &font)
{
    return QFontMetrics(font).height() + QFontMetrics(smaller(font)).height() + 2 * kPadding + 2 * kMargin;
}

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), rowHeight(option.font));
}

void LogRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString letter = index.data(LogListModel::LevelRole).toString();
    const QString message = index.data(LogListModel::MessageRole).toString();
    const QString time = index.data(LogListModel::TimestampRole).toString();
    const LogLevelStyle style = logLevelStyle(letter);
    const QRect row = option.rect.adjusted(kMargin, kMargin, -kMargin, -kMargin);

    p->save();
    if (option.state & QStyle::State_Selected) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(kSelectedColour);
        p->drawRoundedRect(QRectF(row), 4, 4);
    }
    const QFontMetrics fm(option.font);
    const QFont small = smaller(option.font);
    const QFontMetrics sfm(small);
    // Wide enough for the longest letter, "WTF".
    const int leading = std::max(kLeading, fm.horizontalAdvance(QStringLiteral("WTF")) + 4);
    const QRect lead(row.left() + kPadding, row.top(), leading, row.height());
    const QRect icon(row.right() - kPadding - kIcon, row.center().y() - kIcon / 2, kIcon, kIcon);
    const int textLeft = lead.right() + kPadding;
    const int textWidth = std::max(0, icon.left() - kPadding - textLeft);

    p->setFont(option.font);
    p->setPen(style.colour);
    p->drawText(lead, Qt::AlignVCenter | Qt::AlignLeft, letter);
    // One line per row keeps the list lazy and its rows equal; the tooltip has the whole text.
    QString firstLine = message;
    firstLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QRect title(textLeft, row.top() + kPadding, textWidth, fm.height());
    p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(firstLine, Qt::ElideRight, textWidth));
    p->setFont(small);
    p->setPen(kTimestampColour);
    p->drawText(QRect(textLeft, title.bottom() + 1, textWidth, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter, time);
    paintLogLevelIcon(*p, icon, style.icon, style.colour);
    p->restore();
}

} // namespace rv

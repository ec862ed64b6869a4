/*
 * Builds the page-switching buttons: each MyBottomButton paints its own rounded tile, with a
 * pixmap icon fitted above a label line, and MyBottomButtonRow lays four of them out in a margined
 * row. The row takes each label from labelFor, and the label of button 2 depends on the link mode.
 * A tap on button i reaches the row's callback as i. refresh asks the usbMode callback again and
 * hands every label to setLabel, which repaints only a button whose text changed.
 */
#include "ui/home/page_buttons.h"

#include "ui/home/home_images.h"
#include "ui/instruments/instrument_assets.h"
#include "ui/shell/int_extension.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace rv {

const QColor MyBottomButton::kBackground = QColor::fromRgba(0xFF252931);

MyBottomButton::MyBottomButton(const QString &label, const QString &iconPath, std::function<void()> onTap,
                               QWidget *parent)
    : QAbstractButton(parent), m_iconPath(iconPath)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The callback is moved into the lambda, and an empty one is skipped, because calling an empty
    // std::function throws.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

void MyBottomButton::setLabel(const QString &label)
{
    // An unchanged label neither resets the text nor repaints, so a refresh that keeps the link
    // mode repaints nothing.
    if (label == text())
        return;
    setText(label);
    update();
}

QSize MyBottomButton::sizeHint() const
{
    const int icon = static_cast<int>(std::lround(px(45)));
    // The width is the icon plus an 8-design-pixel margin on each side. The height is the icon, a
    // label line of 1.6 times the 12-pixel font, and 12 more.
    return QSize(icon + 2 * static_cast<int>(px(8)), icon + static_cast<int>(px(12) * 1.6) + static_cast<int>(px(12)));
}

void MyBottomButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = kBackground;
    // The pressed state is tested first, so a held button under the mouse shows the stronger tint:
    // 30% lighter rather than 15%.
    if (isDown())
        bg = bg.lighter(130);
    else if (underMouse())
        bg = bg.lighter(115);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    // The one-pixel inset keeps the antialiased rounded edge inside the widget, where it is not
    // clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius, kRadius);

    QFont f = font();
    // The size is clamped to at least 1, because a pixel size below 1 is not accepted by QFont.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(px(12)))));
    const QFontMetricsF metrics(f);
    // The icon keeps its 45 design pixels unless the widget is too short for it plus the label
    // line and 8 pixels, in which case it shrinks to fit.
    const double iconSide = std::min(px(45), height() - metrics.height() - px(8));
    // The icon and label are centred together as one block: half the leftover height goes above
    // the icon.
    const double top = (height() - iconSide - metrics.height()) / 2;
    const QRectF iconRect((width() - iconSide) / 2, top, iconSide, iconSide);
    const QPixmap icon = homePixmap(m_iconPath, iconRect.size().toSize());
    // Without a pixmap the label still sits where it would under the icon.
    if (!icon.isNull())
        p.drawPixmap(iconRect.topLeft(), icon);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 179));
    p.drawText(QRectF(0, iconRect.bottom(), width(), metrics.height()), Qt::AlignCenter, text());
}

QString MyBottomButtonRow::labelFor(const UiContext &ui, int index, bool usbMode)
{
    switch (index) {
    case 0:
        return ui.toLocal(QStringLiteral("电机参数"));
    case 1:
        return ui.toLocal(QStringLiteral("驱动参数"));
    case 2:
        return ui.toLocal(usbMode ? QStringLiteral("ODrive参数") : QStringLiteral("数据存储"));
    case 3:
        return ui.toLocal(QStringLiteral("调试日志"));
    // Indices outside 0..3 give an empty label.
    default:
        return {};
    }
}

MyBottomButtonRow::MyBottomButtonRow(const UiContext &ui, std::function<void(int)> onTap,
                                     std::function<bool()> usbMode, QWidget *parent)
    : QWidget(parent), m_ui(ui), m_onTap(std::move(onTap)), m_usbMode(std::move(usbMode))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(static_cast<int>(px(10)), 0, static_cast<int>(px(10)), 0);
    row->setSpacing(static_cast<int>(px(10)));
    // A missing usbMode callback counts as not USB.
    const bool usb = m_usbMode && m_usbMode();
    for (int i = 0; i < kButtons; ++i) {
        auto *b = new MyBottomButton(labelFor(m_ui, i, usb), instrument_asset::pageImage(i), [this, i] {
            // The lambda captures the index by value, so each button reports its own position in
            // the row.
            if (m_onTap)
                m_onTap(i);
        });
        b->setObjectName(QStringLiteral("pageButton%1").arg(i));
        // The layout reparents the buttons to the row, and this array only keeps pointers for
        // refresh and button().
        m_buttons[static_cast<std::size_t>(i)] = b;
        row->addWidget(b);
    }
}

void MyBottomButtonRow::refresh()
{
    const bool usb = m_usbMode && m_usbMode();
    for (int i = 0; i < kButtons; ++i)
        m_buttons[static_cast<std::size_t>(i)]->setLabel(labelFor(m_ui, i, usb));
}

} // namespace rv

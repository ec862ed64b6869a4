/*
 * Paints a dial's centre button either as a plain white icon or, when it is a start/stop switch,
 * as a disc with a power icon and a start or stop caption, white while stopped and coloured while
 * running. setStartStop and setRunning store their state and repaint only when it changes;
 * paintEvent reads that state through caption, background and foreground.
 */
#include "ui/instruments/gauge_button.h"

#include <QPainter>

#include <algorithm>

namespace rv {

GaugeCentreButton::GaugeCentreButton(const UiContext &ui, gauge::GaugeIcon icon, QWidget *parent)
    : QAbstractButton(parent), m_ui(ui), m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void GaugeCentreButton::setStartStop(bool startStop)
{
    // Returning early keeps an unchanged state from repainting or resetting the cursor.
    if (m_startStop == startStop)
        return;
    m_startStop = startStop;
    setEnabled(startStop);
    // Without a button the dial underneath takes the clicks, as anywhere else on the dial.
    setAttribute(Qt::WA_TransparentForMouseEvents, !startStop);
    setCursor(startStop ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void GaugeCentreButton::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    update();
}

QString GaugeCentreButton::caption() const
{
    if (!m_startStop)
        return {};
    // The stop caption while running and the start caption otherwise, both passed through the
    // context's toLocal.
    return m_ui.toLocal(m_running ? QStringLiteral("停止电机") : QStringLiteral("启动电机"));
}

QColor GaugeCentreButton::background() const
{
    return m_running ? QColor::fromRgba(kRunningBackground) : QColor(Qt::white);
}

QColor GaugeCentreButton::foreground() const
{
    return m_running ? QColor(Qt::white) : QColor(Qt::black);
}

void GaugeCentreButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const double ratio = devicePixelRatioF();

    if (!m_startStop) {
        // The plain icon is a square half the shorter side of the button, centred.
        const double side = std::min(box.width(), box.height()) / 2;
        const QRectF iconRect(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        painter.drawPixmap(iconRect.topLeft(), gauge::iconPixmap(m_icon, iconRect.size(), Qt::white, ratio));
        return;
    }

    const double side = std::min(box.width(), box.height());
    const QRectF disc(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    QColor fill = background();
    // The fill is darker for as long as the button is held down.
    if (isDown())
        fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(disc);

    const QFont font = gauge::sizedFont(this->font(), kFontSize);
    const QFontMetricsF metrics(font);
    const double textHeight = metrics.height();
    // Icon and caption are centred together as one block, with the caption directly under the
    // icon.
    const double top = disc.center().y() - (kSwitchSize.height() + textHeight) / 2;
    const QPointF iconAt(disc.center().x() - kSwitchSize.width() / 2.0, top);
    painter.drawPixmap(iconAt, gauge::iconPixmap(gauge::GaugeIcon::PowerSwitch, kSwitchSize, foreground(), ratio));
    painter.setPen(foreground());
    painter.setFont(font);
    const QRectF textRect(disc.left(), top + kSwitchSize.height(), disc.width(), textHeight);
    // The caption is elided to 90% of the disc's width, leaving a margin at the disc's edge.
    const QString text = metrics.elidedText(caption(), Qt::ElideRight, disc.width() * 0.9);
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
}

} // namespace rv

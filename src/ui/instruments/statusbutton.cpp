/*
 * Maps motor state codes and link state to an image and a label key, and draws them as a square
 * button. The link state wins: while it is not Live, the button shows the no-link image and the
 * link label, and motor state changes are recorded silently. Once the link is Live, each change of
 * code is toasted and logged with its old and new labels. A tap needs a left press and a left
 * release inside the button; it runs the callback before emitting tapped.
 */
#include "ui/instruments/statusbutton.h"

#include "common/number.h"
#include "logging/debuglogger.h"
#include "motor/motor_state.h"
#include "ui/instruments/instrument_assets.h"
#include "ui/shell/toast_sink.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace rv {

StatusImage statusImageFor(int code)
{
    switch (code) {
    case 0:
    case 12:
    case 18: return StatusImage::Idle;
    case 1:
    case 2:
    case 14:
    case 15:
    case 17: return StatusImage::Calibration;
    case 3:
    case 4:
    case 5:
    case 13:
    case 16: return StatusImage::Start;
    case 6: return StatusImage::Running;
    case 7:
    case 8:
    case 9: return StatusImage::Stop;
    default: return StatusImage::Fault; // 10, 11 and every unknown code
    }
}

QString statusImagePath(StatusImage image)
{
    switch (image) {
    case StatusImage::Idle: return QStringLiteral(":/assets/status_idle.svg");
    case StatusImage::Calibration: return QStringLiteral(":/assets/status_calibration.svg");
    case StatusImage::Start: return QStringLiteral(":/assets/status_start.svg");
    case StatusImage::Running: return QStringLiteral(":/assets/status_running.svg");
    case StatusImage::Stop: return QStringLiteral(":/assets/status_stop.svg");
    case StatusImage::Fault: return QStringLiteral(":/assets/status_fault.svg");
    case StatusImage::NoLink: return QStringLiteral(":/assets/status_nolink.svg");
    }
    // Reached only for a value outside the enum's listed members, and gives an empty path.
    return {};
}

QString statusLabelKey(int code)
{
    // The code is wrapped as an integer Number for stateName, and the result is used as a
    // translation key.
    return stateName(Number::integer(code));
}

QString linkLabelKey(LinkState state)
{
    switch (state) {
    case LinkState::NoLink: return QStringLiteral("未连接");
    case LinkState::Connecting: return QStringLiteral("连接中");
    case LinkState::Live: break;
    }
    // Live gets an empty key; label() only calls this while the link is not Live.
    return {};
}

StatusButtonGeometry statusButtonGeometry(double buttonSize)
{
    // The label strip starts 1.7/5 of the way down (at 34 for a 100-pixel button) and is 1.4
    // label-font sizes tall.
    const double top = buttonSize * 1.7 / 5.0;
    return {QRectF(0, 0, buttonSize, buttonSize),
            QRectF(0, top, buttonSize, StatusButton::kLabelPixelSize * 1.4)};
}

StatusButton::StatusButton(const UiContext &ui, ToastSink *toasts, double buttonSize, QWidget *parent)
    : QWidget(parent)
    , m_ui(ui)
    , m_toasts(toasts)
    , m_buttonSize(buttonSize)
{
    initInstrumentResources();
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    // The side is rounded up, so a size of 40.3 gets a 41-pixel widget and nothing is clipped.
    const int side = static_cast<int>(std::ceil(buttonSize));
    setFixedSize(side, side);
}

void StatusButton::setButtonSize(double size)
{
    m_buttonSize = size;
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    update();
}

QString StatusButton::label() const
{
    if (m_link != LinkState::Live)
        return m_ui.toLocal(linkLabelKey(m_link));
    return m_ui.toLocal(statusLabelKey(m_motorState));
}

StatusImage StatusButton::image() const
{
    return m_link == LinkState::Live ? statusImageFor(m_motorState) : StatusImage::NoLink;
}

void StatusButton::setLinkState(LinkState state)
{
    if (state == m_link)
        return;
    m_link = state;
    update();
}

void StatusButton::updateStatus(int code)
{
    if (code == m_motorState)
        return;
    // Without a live link, the code is kept for display but not announced.
    if (m_link != LinkState::Live) {
        m_motorState = code;
        update();
        return;
    }
    // The text names the old state first, so m_motorState is assigned only after the text is
    // built.
    const QString text = m_ui.toLocal(QStringLiteral("电机状态从")) + m_ui.toLocal(statusLabelKey(m_motorState))
                         + m_ui.toLocal(QStringLiteral("转到")) + m_ui.toLocal(statusLabelKey(code));
    if (m_toasts)
        m_toasts->infoToast(text);
    DebugLogger::i(text);
    m_motorState = code;
    update();
}

QSize StatusButton::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_buttonSize));
    return {side, side};
}

void StatusButton::paintEvent(QPaintEvent *)
{
    const StatusButtonGeometry g = statusButtonGeometry(m_buttonSize);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pixmap is requested at the rounded image size and the widget's device pixel ratio.
    const QSize imageSize(static_cast<int>(std::round(g.image.width())), static_cast<int>(std::round(g.image.height())));
    p.drawPixmap(g.image.topLeft(), instrumentPixmap(statusImagePath(image()), imageSize, devicePixelRatioF()));

    QFont f = font();
    f.setPixelSize(kLabelPixelSize);
    p.setFont(f);
    p.setPen(QColor::fromRgba(0xB3FFFFFF)); // white at 70 %
    // A label wider than the strip ends in an ellipsis instead of running past the button.
    const QString text = p.fontMetrics().elidedText(label(), Qt::ElideRight, static_cast<int>(g.label.width()));
    p.drawText(g.label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
}

void StatusButton::mousePressEvent(QMouseEvent *event)
{
    // A press with any other button clears the flag, so it cannot complete a tap.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void StatusButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the button, or after a non-left press, is swallowed without a tap.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (!tap)
        return;
    if (m_onTap)
        m_onTap();
    emit tapped();
}

} // namespace rv

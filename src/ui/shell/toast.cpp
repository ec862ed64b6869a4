#include "ui/shell/toast.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace rv {

namespace {
constexpr int kPaddingX = 16;
constexpr int kPaddingY = 10;
constexpr int kSideMargin = 20; // keeps long messages off the window's edges
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;
const QColor kAmberAccent(0xFF, 0xD7, 0x40);
} // namespace

const QColor MyToast::kBackground = QColor(0, 0, 0, 222);

ToastStyle toastStyle(ToastKind kind)
{
    switch (kind) {
    case ToastKind::Info:
        return {1200, QColor(255, 255, 255, 153), 14, true, false};
    case ToastKind::Success:
        return {800, QColor(255, 255, 255, 179), 14, true, false};
    case ToastKind::Warning:
        return {1200, QColor::fromRgba(0xFFFFEE58), 14, true, true};
    case ToastKind::Error:
        return {1500, QColor::fromRgba(0xFFEF5350), 14, true, false};
    case ToastKind::Short:
        // A flicker of feedback while the user drags a value; a fade would outlast it.
        return {200, kAmberAccent, 15, false, false};
    }
    return toastStyle(ToastKind::Info);
}

MyToast::MyToast(QWidget *host) : QWidget(host)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(host->rect());
    host->installEventFilter(this);
    hide();

    m_fade.setDuration(kFadeMs);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toDouble();
        update(m_bubble);
    });
    m_fadeOut.setSingleShot(true);
    connect(&m_fadeOut, &QTimer::timeout, this, [this] {
        m_fade.stop();
        m_fade.setStartValue(m_opacity);
        m_fade.setEndValue(0.0);
        m_fade.start();
    });
    m_dismiss.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a toast promised for 1.5 s stays 1.5 s.
    m_dismiss.setTimerType(Qt::PreciseTimer);
    connect(&m_dismiss, &QTimer::timeout, this, &MyToast::dismiss);
}

void MyToast::showToast(ToastKind kind, const QString &message, std::optional<ToastPosition> position)
{
    const ToastStyle style = toastStyle(kind);
    const ToastPosition where = (style.alwaysAtTop || !position) ? ToastPosition::top() : *position;
    if (m_showing && kind == m_kind && message == m_message && where == m_position) {
        extend(style);
        return;
    }
    m_kind = kind;
    m_message = message;
    m_position = where;
    m_showing = true;

    m_fade.stop();
    m_fadeOut.stop();
    if (style.animated) {
        m_fade.setStartValue(0.0);
        m_fade.setEndValue(1.0);
        m_opacity = 0;
        m_fade.start();
        // The fade-out ends exactly when the toast's time is up.
        m_fadeOut.start(std::max(0, style.durationMs - kFadeMs));
    } else {
        m_opacity = 1;
    }
    m_dismiss.start(style.durationMs);

    setGeometry(parentWidget()->rect());
    layoutBubble();
    show();
    raise();
    update();
}

// The same message again (a fault repeats every status update): it stays on screen for another
// full duration without starting its fade-in over, so it stays readable.
void MyToast::extend(const ToastStyle &style)
{
    m_dismiss.start(style.durationMs);
    if (!style.animated)
        return;
    m_fadeOut.start(std::max(0, style.durationMs - kFadeMs));
    const bool fadingIn = m_fade.state() == QAbstractAnimation::Running && m_fade.endValue().toDouble() == 1.0;
    if (!fadingIn && m_opacity < 1.0) {
        // Caught while fading out: back to full from where it is.
        m_fade.stop();
        m_fade.setStartValue(m_opacity);
        m_fade.setEndValue(1.0);
        m_fade.start();
    }
}

void MyToast::dismiss()
{
    m_fade.stop();
    m_fadeOut.stop();
    m_showing = false;
    m_opacity = 0;
    hide();
}

QFont MyToast::messageFont() const
{
    QFont f = font();
    f.setPixelSize(toastStyle(m_kind).fontPixelSize);
    return f;
}

void MyToast::layoutBubble()
{
    const QFontMetrics fm(messageFont());
    const int maxText = std::max(40, width() - 2 * kSideMargin - 2 * kPaddingX);
    const QRect text = fm.boundingRect(QRect(0, 0, maxText, 10000), kTextFlags, m_message);
    const int w = text.width() + 2 * kPaddingX;
    const int h = text.height() + 2 * kPaddingY;
    const int x = (width() - w) / 2;
    int y = 0;
    switch (m_position.anchor) {
    case ToastPosition::Anchor::Top:
        y = m_position.offset;
        break;
    case ToastPosition::Anchor::Centre:
        y = (height() - h) / 2;
        break;
    case ToastPosition::Anchor::Bottom:
        y = height() - m_position.offset - h;
        break;
    }
    m_bubble = QRect(x, y, w, h);
}

void MyToast::paintEvent(QPaintEvent *)
{
    if (!m_showing)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    QPainterPath path;
    path.addRoundedRect(QRectF(m_bubble), kCornerRadius, kCornerRadius);
    p.fillPath(path, kBackground);
    p.setFont(messageFont());
    p.setPen(toastStyle(m_kind).textColor);
    p.drawText(m_bubble.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY), kTextFlags, m_message);
}

bool MyToast::eventFilter(QObject *watched, QEvent *event)
{
    // Follow the host's size so the bubble stays centred when the window is resized or
    // maximised while a toast is up.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        if (m_showing)
            layoutBubble();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace rv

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

// Word wrap never breaks inside a word, and a file path is one long word: a zero-width space
// after each separator lets a path wrap at its folders instead of running off the window.
QString wrappable(const QString &message)
{
    QString out = message;
    out.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    return out;
}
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
    case ToastKind::Lasting:
        // Read, not glanced at: about five seconds for a documents-folder path or a sentence.
        return {5000, QColor(255, 255, 255, 179), 14, true, false};
    }
    return toastStyle(ToastKind::Info);
}

MyToast::MyToast(QWidget *host, const Clock &clock) : QWidget(host), m_clock(clock)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(host->rect());
    host->installEventFilter(this);
    hide();

    m_wake.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a toast promised for 1.5 s stays 1.5 s.
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &MyToast::tick);
}

void MyToast::showToast(ToastKind kind, const QString &message, std::optional<ToastPosition> position)
{
    present(kind, message, position, Rank::Normal);
}

void MyToast::showLinkToast(ToastKind kind, const QString &message)
{
    present(kind, message, std::nullopt, Rank::Link);
}

void MyToast::showAlarmToast(const QString &message)
{
    present(ToastKind::Error, message, std::nullopt, Rank::Alarm);
}

void MyToast::present(ToastKind kind, const QString &message, std::optional<ToastPosition> position, Rank rank)
{
    const std::int64_t now = m_clock.nowMs();
    if (m_showing && m_timeline.over(now))
        dismiss();
    // "Connection lost!" must stay readable when the state change it causes is reported in the
    // same millisecond; the lower toast is in the log.
    if (m_showing && rank < m_rank)
        return;
    const ToastStyle style = toastStyle(kind);
    const ToastPosition where = (style.alwaysAtTop || !position) ? ToastPosition::top() : *position;
    if (m_showing && kind == m_kind && message == m_message && where == m_position) {
        // The same message again (a fault repeats every status update): it stays on screen for
        // another full duration without starting its fade-in over, so it stays readable.
        m_rank = rank;
        m_timeline.extend(now, style.durationMs);
        refresh(now);
        return;
    }
    m_kind = kind;
    m_rank = rank;
    m_message = message;
    m_position = where;
    m_durationMs = style.durationMs;
    m_showing = true;
    m_timeline.start(now, style.durationMs, style.animated);

    setGeometry(parentWidget()->rect());
    layoutBubble();
    QWidget::show();
    raise();
    update();
    // As of the moment it was asked for, however long the widget work above took.
    refresh(now);
}

void MyToast::tick()
{
    refresh(m_clock.nowMs());
}

void MyToast::refresh(std::int64_t now)
{
    if (!m_showing)
        return;
    if (m_timeline.over(now)) {
        dismiss();
        return;
    }
    const double opacity = m_timeline.opacity(now);
    if (opacity != m_opacity) {
        m_opacity = opacity;
        update(m_bubble);
    }
    m_wake.start(m_timeline.nextChangeMs(now));
}

int MyToast::remainingMs() const
{
    return m_showing ? static_cast<int>(m_timeline.remainingMs(m_clock.nowMs())) : -1;
}

void MyToast::dismiss()
{
    m_wake.stop();
    m_showing = false;
    m_opacity = 0;
    m_rank = Rank::Normal;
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
    const QRect text = fm.boundingRect(QRect(0, 0, maxText, 10000), kTextFlags, wrappable(m_message));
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
    p.drawText(m_bubble.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY), kTextFlags, wrappable(m_message));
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

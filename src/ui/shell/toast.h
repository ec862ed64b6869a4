#pragma once

#include "common/clock.h"
#include "ui/shell/toast_sink.h"
#include "ui/shell/toast_timeline.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace rv {

// How each kind of toast looks and how long it stays on screen (fades included).
struct ToastStyle
{
    int durationMs;
    QColor textColor;
    int fontPixelSize;
    bool animated;       // fades in and out
    bool alwaysAtTop;    // ignores the position asked for
};

ToastStyle toastStyle(ToastKind kind);

// The toast overlay: a transparent, click-through layer over the whole host widget that paints
// one message bubble at a time. A new toast replaces the one on screen rather than piling up,
// so a burst of motor errors never buries the window in bubbles; the same toast again extends
// the one on screen. Link toasts outrank the ordinary ones and alarms outrank both: while a higher one is
// on screen, a lower toast is dropped (it is in the log) instead of hiding it.
//
// Its times read a Clock; a timer only wakes it when the picture changes (tick()), so a test
// moves a ManualClock and calls tick() instead of waiting.
class MyToast : public QWidget, public ToastSink
{
    Q_OBJECT

public:
    static constexpr int kFadeMs = ToastTimeline::kFadeMs;
    static constexpr int kCornerRadius = 10;
    static const QColor kBackground; // black at 87 %

    enum class Rank { Normal, Link, Alarm };

    explicit MyToast(QWidget *host, const Clock &clock = Clock::system());

    using ToastSink::showToast;
    void showToast(ToastKind kind, const QString &message,
                   std::optional<ToastPosition> position) override;
    void showLinkToast(ToastKind kind, const QString &message) override;
    void showAlarmToast(const QString &message) override;

    bool isShowing() const { return m_showing; }
    ToastKind kind() const { return m_kind; }
    Rank rank() const { return m_rank; }
    QString message() const { return m_message; }
    QColor textColor() const { return toastStyle(m_kind).textColor; }
    // How long the current toast stays, from its appearance to its removal.
    int durationMs() const { return m_durationMs; }
    // Time left before the current toast is removed, -1 when none is showing.
    int remainingMs() const;
    // The bubble's rectangle in the host's coordinates.
    QRect bubbleGeometry() const { return m_bubble; }
    // As painted: brought up to the clock when the toast is shown or extended and at each tick.
    double opacity() const { return m_showing ? m_opacity : 0.0; }

    // Brings the picture up to the clock: repaints a fade, removes a toast whose time is up.
    // The overlay's timer calls it; public so tests can run it at a moment they choose.
    void tick();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void present(ToastKind kind, const QString &message, std::optional<ToastPosition> position, Rank rank);
    void refresh(std::int64_t now);
    void dismiss();
    void layoutBubble();
    QFont messageFont() const;

    const Clock &m_clock;
    bool m_showing = false;
    ToastKind m_kind = ToastKind::Info;
    Rank m_rank = Rank::Normal;
    QString m_message;
    ToastPosition m_position;
    QRect m_bubble;
    int m_durationMs = 0;
    double m_opacity = 0;
    ToastTimeline m_timeline;
    QTimer m_wake;
};

} // namespace rv

#pragma once

#include "ui/shell/toast_sink.h"

#include <QColor>
#include <QTimer>
#include <QVariantAnimation>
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
// the one on screen.
class MyToast : public QWidget, public ToastSink
{
    Q_OBJECT

public:
    static constexpr int kFadeMs = 300;
    static constexpr int kCornerRadius = 10;
    static const QColor kBackground; // black at 87 %

    explicit MyToast(QWidget *host);

    using ToastSink::showToast;
    void showToast(ToastKind kind, const QString &message,
                   std::optional<ToastPosition> position) override;

    bool isShowing() const { return m_showing; }
    ToastKind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QColor textColor() const { return toastStyle(m_kind).textColor; }
    // How long the current toast stays, from its appearance to its removal.
    int durationMs() const { return m_dismiss.interval(); }
    // Time left before the current toast is removed, -1 when none is showing.
    int remainingMs() const { return m_showing ? m_dismiss.remainingTime() : -1; }
    // The bubble's rectangle in the host's coordinates.
    QRect bubbleGeometry() const { return m_bubble; }
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dismiss();
    void extend(const ToastStyle &style);
    void layoutBubble();
    QFont messageFont() const;

    bool m_showing = false;
    ToastKind m_kind = ToastKind::Info;
    QString m_message;
    ToastPosition m_position;
    QRect m_bubble;
    double m_opacity = 0;
    QTimer m_fadeOut;
    QTimer m_dismiss;
    QVariantAnimation m_fade;
};

} // namespace rv

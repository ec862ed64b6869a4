#pragma once

#include "common/localizations.h"
#include "live/link_state.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace rv {

class ToastSink;

// The pictures the motor-state indicator can show: six motor states and the missing link.
enum class StatusImage { Idle, Calibration, Start, Running, Stop, Fault, NoLink };

// The picture of a motor state code (codes outside 0..18 show the fault picture).
StatusImage statusImageFor(int code);
// The resource path of a picture.
QString statusImagePath(StatusImage image);
// The label of a code as a localisation key ("空闲", "运行", ..., "未知").
QString statusLabelKey(int code);
// The label while the link is not Live ("未连接", "连接中"); empty for Live.
QString linkLabelKey(LinkState state);

// Where the indicator's parts go in a square of side `buttonSize`: the picture fills it, the
// label is one line from 1.7/5 of the side down.
struct StatusButtonGeometry
{
    QRectF image;
    QRectF label;
};
StatusButtonGeometry statusButtonGeometry(double buttonSize);

// The motor-state indicator at the top left of the home page: a picture and a short label for
// the state. A state change is announced with an info toast and an info line in the debug log
// ("Motor state transition from RUN to STOP"); a tap is reported to the owner, which decides
// what it means (start, stop, acknowledge a fault). While the link is not Live it shows that
// instead ("NO LINK", "CONNECTING"): the motor's state is unknown then, so a state code that
// arrives meanwhile is kept without being announced.
class StatusButton : public QWidget
{
    Q_OBJECT

public:
    // Until the first status arrives the indicator reads STOP, so the first report after a
    // connect announces "STOP to IDLE".
    static constexpr int kInitialState = 8;
    static constexpr int kLabelPixelSize = 12;

    StatusButton(const UiContext &ui, ToastSink *toasts, double buttonSize, QWidget *parent = nullptr);

    int motorState() const { return m_motorState; }
    double buttonSize() const { return m_buttonSize; }
    void setButtonSize(double size);
    void setToastSink(ToastSink *toasts) { m_toasts = toasts; }
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

    // Shows `code`; a code equal to the one shown does nothing at all.
    void updateStatus(int code);
    void setLinkState(LinkState state);
    LinkState linkState() const { return m_link; }

    // The label as shown (localised).
    QString label() const;
    StatusImage image() const;

    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    UiContext m_ui;
    ToastSink *m_toasts;
    double m_buttonSize;
    int m_motorState = kInitialState;
    LinkState m_link = LinkState::Live;
    bool m_pressed = false;
    std::function<void()> m_onTap;
};

} // namespace rv

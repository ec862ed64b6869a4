#pragma once

#include <QObject>
#include <QPointF>
#include <QTimer>

#include <functional>

class QMouseEvent;

namespace rv {

// Turns the mouse events of a dial into the gestures the gauges act on: a tap, a long press that
// then follows the pointer, and a secondary (right-button) tap. A press that wanders off before
// the long press begins is neither a tap nor a long press, as on a touch screen.
class GaugeTouch : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLongPressMs = 500;
    static constexpr double kSlop = 18;   // pixels a tap may wander

    struct Handlers
    {
        std::function<void(QPointF)> tapDown;
        std::function<void(QPointF)> tapUp;
        std::function<void(QPointF)> longPressStart;
        std::function<void(QPointF)> longPressMove;
        std::function<void(QPointF)> longPressEnd;
        std::function<void(QPointF)> secondaryTapUp;
        // A press that wandered off before the long press began was let go: a drag without the
        // hold, which moved nothing.
        std::function<void(QPointF)> dragWithoutHold;
    };

    explicit GaugeTouch(Handlers handlers, QObject *parent = nullptr);

    // Positions in the coordinates the handlers expect.
    void press(Qt::MouseButton button, QPointF at);
    void move(QPointF at);
    void release(Qt::MouseButton button, QPointF at);
    // Forgets the gesture without acting on it: another widget took the drag over, the dial lost
    // the mouse or went out of sight. The next press starts afresh.
    void cancel();

    bool isLongPressing() const { return m_state == State::LongPress; }
    bool longPressPending() const { return m_longPress.isActive(); }
    // The long-press timer's work (public so that tests need not wait for it).
    void longPressTimeout();

private:
    enum class State { Idle, Down, Rejected, LongPress, SecondaryDown, SecondaryRejected };

    Handlers m_handlers;
    State m_state = State::Idle;
    QPointF m_pressedAt;
    QPointF m_lastAt;
    QTimer m_longPress;
};

} // namespace rv

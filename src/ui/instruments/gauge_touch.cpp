/*
 * Turns press, move and release calls into tap, long-press and secondary-tap callbacks. A left
 * press arms a single-shot timer. Moving beyond kSlop before the timer fires rejects the press. If
 * the timer fires while still Down, a long press begins and moves are forwarded until release.
 * cancel() returns to Idle from any state.
 */
#include "ui/instruments/gauge_touch.h"

#include <QLineF>

namespace rv {

namespace {

// Empty handlers are skipped, so a caller sets only the gestures it uses.
void call(const std::function<void(QPointF)> &handler, QPointF at)
{
    if (handler)
        handler(at);
}

} // namespace

GaugeTouch::GaugeTouch(Handlers handlers, QObject *parent) : QObject(parent), m_handlers(std::move(handlers))
{
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    connect(&m_longPress, &QTimer::timeout, this, &GaugeTouch::longPressTimeout);
}

void GaugeTouch::press(Qt::MouseButton button, QPointF at)
{
    // A second press during a gesture, such as a right press during a left hold, is ignored.
    if (m_state != State::Idle)
        return;
    m_pressedAt = m_lastAt = at;
    if (button == Qt::LeftButton) {
        m_state = State::Down;
        call(m_handlers.tapDown, at);
        m_longPress.start();
    } else if (button == Qt::RightButton) {
        m_state = State::SecondaryDown;
    }
}

void GaugeTouch::move(QPointF at)
{
    m_lastAt = at;
    // Distance is taken from the press point, not the last move, so slow creeping still counts.
    // With kSlop 18, a move from (0,0) to (12,14) is 18.4 away and rejects the press.
    const bool wandered = QLineF(m_pressedAt, at).length() > kSlop;
    switch (m_state) {
    case State::Down:
        if (wandered) {
            m_longPress.stop();
            m_state = State::Rejected;
        }
        break;
    case State::SecondaryDown:
        if (wandered)
            m_state = State::SecondaryRejected;
        break;
    case State::LongPress:
        call(m_handlers.longPressMove, at);
        break;
    default:
        break;
    }
}

void GaugeTouch::release(Qt::MouseButton button, QPointF at)
{
    // The state is copied because the reset below must not change which handler runs.
    const State state = m_state;
    const bool primary = button == Qt::LeftButton;
    const bool secondary = button == Qt::RightButton;
    // Only the button that began the gesture ends it. A right release during a left long press
    // changes nothing and calls no handler.
    if ((primary && (state == State::Down || state == State::Rejected || state == State::LongPress))
        || (secondary && (state == State::SecondaryDown || state == State::SecondaryRejected))) {
        m_longPress.stop();
        m_state = State::Idle;
    }
    if (primary && state == State::Down)
        call(m_handlers.tapUp, at);
    else if (primary && state == State::LongPress)
        call(m_handlers.longPressEnd, at);
    else if (primary && state == State::Rejected)
        call(m_handlers.dragWithoutHold, at);
    else if (secondary && state == State::SecondaryDown)
        call(m_handlers.secondaryTapUp, at);
}

void GaugeTouch::cancel()
{
    m_longPress.stop();
    m_state = State::Idle;
}

void GaugeTouch::longPressTimeout()
{
    if (m_state != State::Down)
        return;
    m_state = State::LongPress;
    // Reports the latest position, since the pointer may have drifted within the slop.
    call(m_handlers.longPressStart, m_lastAt);
}

} // namespace rv

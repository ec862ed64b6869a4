#pragma once

#include "protocol/response_registry.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>

namespace rv {

// Sends the motor's user commands one at a time.
//
// Over ASPEP every user command (parameter read and write, factory reset, zero, calibration
// resets) answers into the same response slot of the engine, and a newer registration takes the
// slot over: two user commands in flight means the first reply lands in the second's handler
// (a 419-byte parameter reply read as the status of a parameter write). So a user command waits
// here until the one before it has its reply or its time-out.
//
// Over USB the commands never touch that slot, and some of them call their handler several times
// or never; they go out at once (`direct()` says when).
class UserCommandQueue : public QObject
{
    Q_OBJECT
public:
    // Sends the command with the handler the engine must call.
    using Send = std::function<void(ResponseHandler handler)>;

    // The engine reports an unanswered user command 2 to 4 s after it went out. If it never does
    // (the link switched to USB meanwhile, or another sender took the slot), the command counts as
    // timed out after this long so the queue does not stall.
    static constexpr int kGuardMs = 5000;
    // After a time-out the motor may still answer late; a command sent at once would take that
    // answer for its own. Wait a little before the next one.
    static constexpr int kQuietAfterTimeoutMs = 500;

    explicit UserCommandQueue(std::function<bool()> direct, QObject *parent = nullptr);

    // Sends now when no user command is waiting for its answer, else after the ones before it.
    // `name` identifies the command for pending(); `handler` gets the answer as the engine gives it.
    void submit(const QString &name, Send send, ResponseHandler handler);

    // While `held` says so, a command whose turn comes is dropped unsent, its handler never
    // called: the link carries a firmware update and would not send it anyway.
    void setHeld(std::function<bool()> held) { m_held = std::move(held); }
    // Forgets every command, the one awaiting its answer included, without calling a handler:
    // the link is about to carry something else (a firmware update) and no answer will come.
    void dropAll();

    // A command of this name is waiting for its answer or for its turn.
    bool pending(const QString &name) const;
    // A command is waiting for its answer.
    bool busy() const { return m_inFlight.active; }
    std::size_t queued() const { return m_waiting.size(); }

private:
    struct Command
    {
        QString name;
        Send send;
        ResponseHandler handler;
    };
    struct InFlight
    {
        bool active = false;
        std::uint64_t serial = 0;
        QString name;
        ResponseHandler handler;
    };

    void sendNext();
    void start(Command command);
    void finished(std::uint64_t serial, const QByteArray &reply);
    void scheduleNext(int delayMs);

    std::function<bool()> m_direct;
    std::function<bool()> m_held;
    std::deque<Command> m_waiting;
    InFlight m_inFlight;
    std::uint64_t m_nextSerial = 1;
    bool m_nextScheduled = false;
    QTimer m_guard;
};

} // namespace rv

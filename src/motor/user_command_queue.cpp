#include "motor/user_command_queue.h"

#include "logging/debuglogger.h"

namespace rv {

UserCommandQueue::UserCommandQueue(std::function<bool()> direct, QObject *parent)
    : QObject(parent), m_direct(std::move(direct))
{
    m_guard.setSingleShot(true);
    m_guard.setInterval(kGuardMs);
    QObject::connect(&m_guard, &QTimer::timeout, this, [this] {
        DebugLogger::w(m_inFlight.name + QStringLiteral("(): no answer and no time-out from the link, given up"));
        finished(m_inFlight.serial, QByteArray());
    });
}

void UserCommandQueue::submit(const QString &name, Send send, ResponseHandler handler)
{
    if (m_direct && m_direct()) {
        send(std::move(handler));
        return;
    }
    m_waiting.push_back(Command{name, std::move(send), std::move(handler)});
    if (!m_inFlight.active && !m_nextScheduled)
        sendNext();
}

void UserCommandQueue::dropAll()
{
    if (m_inFlight.active || !m_waiting.empty())
        DebugLogger::d(QStringLiteral("user commands dropped: %1 waiting, %2 awaiting an answer")
                           .arg(m_waiting.size())
                           .arg(m_inFlight.active ? 1 : 0));
    m_waiting.clear();
    m_inFlight = InFlight{};
    m_guard.stop();
}

bool UserCommandQueue::pending(const QString &name) const
{
    if (m_inFlight.active && m_inFlight.name == name)
        return true;
    for (const Command &c : m_waiting)
        if (c.name == name)
            return true;
    return false;
}

void UserCommandQueue::sendNext()
{
    m_nextScheduled = false;
    while (!m_inFlight.active && !m_waiting.empty()) {
        Command next = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (m_direct && m_direct())
            next.send(std::move(next.handler)); // the link changed to USB while it waited
        else
            start(std::move(next));
    }
}

void UserCommandQueue::start(Command command)
{
    if (m_held && m_held()) {
        DebugLogger::d(command.name + QStringLiteral("(): not sent, the link is held"));
        return;
    }
    const std::uint64_t serial = m_nextSerial++;
    m_inFlight = InFlight{true, serial, command.name, std::move(command.handler)};
    m_guard.start();
    command.send([this, serial](const QByteArray &reply) { finished(serial, reply); });
}

void UserCommandQueue::finished(std::uint64_t serial, const QByteArray &reply)
{
    // A second call for a command already settled (the guard gave up on it first) changes nothing.
    if (!m_inFlight.active || m_inFlight.serial != serial)
        return;
    const ResponseHandler handler = std::move(m_inFlight.handler);
    m_inFlight = InFlight{};
    m_guard.stop();
    // The next command goes out on a later turn: this runs inside the engine's dispatch, which
    // clears the slot after the handler returns and would take a fresh registration with it.
    scheduleNext(reply.isEmpty() ? kQuietAfterTimeoutMs : 0);
    if (handler)
        handler(reply);
}

void UserCommandQueue::scheduleNext(int delayMs)
{
    m_nextScheduled = true;
    QTimer::singleShot(delayMs, this, [this] { sendNext(); });
}

} // namespace rv

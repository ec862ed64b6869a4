#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace rv {

// Called with every chunk a transport receives; chunk boundaries mean nothing.
// `isSerial` tells the serial transport's chunks from the socket's.
using DataHandler = std::function<void(const QByteArray &chunk, bool isSerial)>;

// Completion of a connect attempt, always on a later turn of the event loop: `ok` is the result;
// a non-empty `error` means the attempt failed with an error rather than returning false.
using ConnectDone = std::function<void(bool ok, const QString &error)>;

// [bytes written, attempts made]; giving up after 50 attempts reports 51 attempts. The serial
// transport continues a partial write with the rest, so its count is the total written over all
// attempts; a datagram goes whole or not at all, so the socket's is that of the last attempt.
struct SendResult
{
    int written = 0;
    int attempts = 0;
};
using SendDone = std::function<void(SendResult)>;

// A packet as the log prints it: "[1, 2, 255]".
QString byteListText(const QByteArray &bytes);
// Port names as the log prints them: "[/dev/ttyUSB0, /dev/ttyS0]".
QString nameListText(const QStringList &names);

// A packet write is attempted at most this many times; giving up counts one more.
constexpr int kMaxSendAttempts = 50;

class Clock;

// The 20 ms spacing rule both transports share. `lastSendTime` marks when a send was scheduled,
// not when it was written, so the spacing applies between schedulings.
class SendSpacing
{
public:
    static constexpr int kSpacingMs = 20;

    explicit SendSpacing(const Clock &clock); // lastSendTime = construction time
    // Records a scheduling now; returns the delay before the write: kSpacingMs when no more than
    // 20 ms have passed since the previous scheduling, else 0 (the next turn of the event loop).
    int schedule();

private:
    const Clock &m_clock;
    std::int64_t m_lastSendTimeMs;
};

// The sends a transport has scheduled and not yet written. Their spacing timers cannot be
// stopped one by one, so each send takes a ticket when it is scheduled and is written only if
// the ticket is still good when its timer fires; dropAll() voids every ticket at once.
class QueuedSends
{
public:
    std::uint64_t take()
    {
        ++m_pending;
        return m_generation;
    }
    // At the send's timer: true when it is still wanted (and no longer counts as pending).
    bool redeem(std::uint64_t ticket)
    {
        if (ticket != m_generation)
            return false;
        --m_pending;
        return true;
    }
    // Voids every send still waiting; returns how many there were.
    int dropAll()
    {
        const int dropped = m_pending;
        m_pending = 0;
        ++m_generation;
        return dropped;
    }
    int pending() const { return m_pending; }

private:
    std::uint64_t m_generation = 0;
    int m_pending = 0;
};

} // namespace rv

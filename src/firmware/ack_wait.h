#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace rv {

class MotorControlProtocol;

// One wait for the bootloader's answer on the engine's update stream: the first chunk that
// arrives within the time-out decides, by its first byte alone (0x79 is an acknowledgement,
// anything else a refusal); later bytes and later chunks are not looked at.
//
// A wait is started before its request leaves and armed once the request's last byte has been
// written: only chunks that arrive after that count. Anything before (a late answer to an
// earlier step, a stray byte) is stale and dropped, as are chunks while no wait runs. The
// time-out runs from the arming.
class AckWait : public QObject
{
    Q_OBJECT
public:
    enum class Result { Ack, Refused, TimedOut };
    using Done = std::function<void(Result)>;
    // For a read: the bytes after the acknowledgement (empty unless the result is Ack).
    using ReadDone = std::function<void(Result, const QByteArray &data)>;

    explicit AckWait(MotorControlProtocol &engine, QObject *parent = nullptr);
    ~AckWait() override;

    // Starts listening (stale chunks are dropped until arm()). `done` runs once, from the
    // chunk's or the timer's own event. A wait still running is cancelled.
    void start(int timeoutMs, Done done);
    // The same for an answer that carries data: 0x79 followed by `count` bytes, which may come
    // in further chunks. A first byte other than 0x79 is a refusal; too few bytes a time-out.
    void startRead(int timeoutMs, int count, ReadDone done);
    // The request has gone out: answers count from now on, and the time-out starts.
    void arm();
    void cancel();
    bool waiting() const { return m_done || m_readDone; }
    bool armed() const { return m_armed; }
    // The first byte of the chunk that decided the last wait, or -1 when none did (a time-out):
    // tells a NACK from any other refusal.
    int lastAnswerByte() const { return m_lastAnswer; }
    // When the answer that decided the last wait arrived (for a read, its last bytes), as the
    // engine stamped it; nothing after a time-out or forgetAnswer(). The pause before the next
    // request counts from here.
    std::optional<std::chrono::steady_clock::time_point> lastAnswerAt() const { return m_lastAnswerAt; }
    void forgetAnswer() { m_lastAnswerAt.reset(); }

    // The failure text of a time-out, as logged after ", error: ".
    static QString timeoutText(int timeoutMs);

private:
    void listen(int timeoutMs);
    void onChunk(const QByteArray &chunk);
    void finish(Result result);

    MotorControlProtocol &m_engine;
    QTimer m_timer;
    QMetaObject::Connection m_subscription;
    Done m_done;
    ReadDone m_readDone;
    int m_timeoutMs = 0;
    int m_readCount = 0;
    QByteArray m_read;
    bool m_armed = false;
    int m_lastAnswer = -1;
    std::chrono::steady_clock::time_point m_chunkAt{};
    std::optional<std::chrono::steady_clock::time_point> m_lastAnswerAt;
};

} // namespace rv

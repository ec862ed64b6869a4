/*
 * Waits for one bootloader answer by subscribing to the engine's update stream for the length of a
 * wait. start() or startRead() sets the callback and connects, and arm() starts the timer. The
 * first deciding chunk, or the timer, calls finish(), which disconnects and runs the callback
 * once.
 */
#include "firmware/ack_wait.h"

#include "firmware/bootloader_frames.h"
#include "logging/debuglogger.h"
#include "protocol/motor_control_protocol.h"

namespace rv {

AckWait::AckWait(MotorControlProtocol &engine, QObject *parent) : QObject(parent), m_engine(engine)
{
    m_timer.setSingleShot(true);
    // Never early: a coarse timer may fire up to 5 % before its time.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { finish(Result::TimedOut); });
}

AckWait::~AckWait()
{
    QObject::disconnect(m_subscription);
}

void AckWait::listen(int timeoutMs)
{
    m_timeoutMs = timeoutMs;
    m_armed = false;
    m_lastAnswer = -1;
    m_read.clear();
    // Connected only during a wait, so chunks that arrive between waits never reach onChunk.
    m_subscription = QObject::connect(&m_engine, &MotorControlProtocol::updateData, this, &AckWait::onChunk);
}

void AckWait::start(int timeoutMs, Done done)
{
    // Cancelling drops the earlier callback without calling it.
    cancel();
    m_done = std::move(done);
    listen(timeoutMs);
}

void AckWait::startRead(int timeoutMs, int count, ReadDone done)
{
    cancel();
    m_readDone = std::move(done);
    m_readCount = count;
    listen(timeoutMs);
}

void AckWait::arm()
{
    if (!waiting() || m_armed)
        return;
    m_armed = true;
    m_timer.start(m_timeoutMs);
}

void AckWait::cancel()
{
    QObject::disconnect(m_subscription);
    m_timer.stop();
    m_done = nullptr;
    m_readDone = nullptr;
    m_armed = false;
    m_read.clear();
}

void AckWait::onChunk(const QByteArray &chunk)
{
    // An empty datagram carries no answer; keep waiting for one that does.
    if (chunk.isEmpty())
        return;
    if (!m_armed) {
        DebugLogger::v(QStringLiteral("[UPDATE]stale bytes dropped: ") + QString::fromLatin1(chunk.toHex(' ')));
        return;
    }
    if (m_read.isEmpty())
        m_lastAnswer = static_cast<std::uint8_t>(chunk.front());
    m_chunkAt = m_engine.updateChunkArrivedAt();
    if (m_readDone) {
        if (m_read.isEmpty() && static_cast<std::uint8_t>(chunk.front()) != bootloader::kAck)
            return finish(Result::Refused);
        m_read += chunk;
        // With count 2, chunks 79 12 then 34 56 make four bytes, which is at least 3, so the read
        // succeeds with data 12 34; the extra byte is ignored.
        if (m_read.size() >= 1 + m_readCount)
            finish(Result::Ack);
        return;
    }
    finish(static_cast<std::uint8_t>(chunk.front()) == bootloader::kAck ? Result::Ack : Result::Refused);
}

void AckWait::finish(Result result)
{
    // The callbacks and data are taken before cancel() clears them, and cancel() runs before the
    // callbacks, so a callback may start the next wait without it being undone.
    Done done = std::move(m_done);
    ReadDone readDone = std::move(m_readDone);
    const QByteArray data = result == Result::Ack && readDone ? m_read.sliced(1, m_readCount) : QByteArray();
    if (result == Result::TimedOut)
        m_lastAnswerAt.reset();
    else
        m_lastAnswerAt = m_chunkAt;
    cancel();
    if (done)
        done(result);
    if (readDone)
        readDone(result, data);
}

QString AckWait::timeoutText(int timeoutMs)
{
    return QStringLiteral("no answer within %1 ms").arg(timeoutMs);
}

} // namespace rv

#include "firmware/ack_wait.h"

#include "firmware/bootloader_frames.h"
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

void AckWait::start(int timeoutMs, Done done)
{
    cancel();
    m_done = std::move(done);
    m_subscription = QObject::connect(&m_engine, &MotorControlProtocol::updateData, this, &AckWait::onChunk);
    m_timer.start(timeoutMs);
}

void AckWait::cancel()
{
    QObject::disconnect(m_subscription);
    m_timer.stop();
    m_done = nullptr;
}

void AckWait::onChunk(const QByteArray &chunk)
{
    // An empty datagram carries no answer; keep waiting for one that does.
    if (chunk.isEmpty())
        return;
    finish(static_cast<std::uint8_t>(chunk.front()) == bootloader::kAck ? Result::Ack : Result::Refused);
}

void AckWait::finish(Result result)
{
    Done done = std::move(m_done);
    cancel();
    if (done)
        done(result);
}

QString AckWait::timeoutText(int timeoutMs)
{
    return QStringLiteral("no answer within %1 ms").arg(timeoutMs);
}

} // namespace rv

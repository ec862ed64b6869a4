#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace rv {

class MotorControlProtocol;

// One wait for the bootloader's answer on the engine's update stream: the first chunk that
// arrives within the time-out decides, by its first byte alone (0x79 is an acknowledgement,
// anything else a refusal); later bytes and later chunks are not looked at. Chunks that arrive
// while no wait runs are dropped, as nobody listens for them.
class AckWait : public QObject
{
    Q_OBJECT
public:
    enum class Result { Ack, Refused, TimedOut };
    using Done = std::function<void(Result)>;

    explicit AckWait(MotorControlProtocol &engine, QObject *parent = nullptr);
    ~AckWait() override;

    // Starts listening now (before the request leaves, so no answer can slip past). `done` runs
    // once, from the chunk's or the timer's own event. A wait still running is cancelled.
    void start(int timeoutMs, Done done);
    void cancel();
    bool waiting() const { return m_timer.isActive(); }

    // The failure text of a time-out, as logged after ", error: ".
    static QString timeoutText(int timeoutMs);

private:
    void onChunk(const QByteArray &chunk);
    void finish(Result result);

    MotorControlProtocol &m_engine;
    QTimer m_timer;
    QMetaObject::Connection m_subscription;
    Done m_done;
};

} // namespace rv

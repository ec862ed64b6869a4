#pragma once

#include <chrono>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class QObject;

namespace rv {

class SerialPort;

// The one background thread of the program: waits for input on an open port (500 ms time-out),
// asks how many bytes wait, reads exactly that many and posts them as one chunk to the event loop,
// queued to `receiver`, so chunks arrive in order. A failed count or read posts the port's last
// error and ends the thread. Private to SerialTransport.
class SerialReader
{
public:
    // `readAt` is when the bytes were taken from the port, so a receiver can tell bytes that
    // arrived before a moment of its own from those after it, however late the chunk's event runs.
    using ChunkSink = std::function<void(const QByteArray &chunk, std::chrono::steady_clock::time_point readAt)>;
    using ErrorSink = std::function<void(const QString &error)>;

    static constexpr int kWaitMs = 500;

    // Starts reading at once. The sinks run on `receiver`'s thread; `port` and `receiver` must
    // outlive the reader (its destructor joins the thread).
    SerialReader(SerialPort &port, QObject *receiver, ChunkSink onChunk, ErrorSink onError);
    ~SerialReader();
    SerialReader(const SerialReader &) = delete;
    SerialReader &operator=(const SerialReader &) = delete;

    // Asks the thread to end and waits for it; prompt, because the port's wait is interrupted.
    void stop();

private:
    void run();
    void post(std::function<void()> call);

    SerialPort &m_port;
    QObject *m_receiver;
    ChunkSink m_onChunk;
    ErrorSink m_onError;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace rv

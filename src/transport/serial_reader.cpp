#include "transport/serial_reader.h"

#include "transport/serial_port_driver.h"

#include <QMetaObject>
#include <QObject>

namespace rv {

SerialReader::SerialReader(SerialPort &port, QObject *receiver, ChunkSink onChunk, ErrorSink onError)
    : m_port(port), m_receiver(receiver), m_onChunk(std::move(onChunk)), m_onError(std::move(onError))
{
    m_thread = std::thread([this] { run(); });
}

SerialReader::~SerialReader()
{
    stop();
}

void SerialReader::stop()
{
    m_stop = true;
    m_port.interruptWait();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialReader::post(std::function<void()> call)
{
    // Posted events to one receiver are delivered in posting order; events still queued when the
    // receiver is destroyed are discarded with it.
    QMetaObject::invokeMethod(m_receiver, std::move(call), Qt::QueuedConnection);
}

void SerialReader::run()
{
    while (!m_stop) {
        const int ready = m_port.waitReadable(kWaitMs);
        if (m_stop)
            return;
        if (ready < 0) {
            post([sink = m_onError, error = m_port.lastError()] { sink(error); });
            return;
        }
        // Asked after a time-out too: a port that has gone away fails here.
        const int waiting = m_port.bytesWaiting();
        if (waiting < 0) {
            post([sink = m_onError, error = m_port.lastError()] { sink(error); });
            return;
        }
        if (waiting == 0)
            continue;
        QByteArray chunk(waiting, Qt::Uninitialized);
        const int n = m_port.readNonBlocking(chunk.data(), waiting);
        if (n < 0) {
            post([sink = m_onError, error = m_port.lastError()] { sink(error); });
            return;
        }
        if (n == 0)
            continue;
        chunk.truncate(n);
        post([sink = m_onChunk, chunk, readAt = std::chrono::steady_clock::now()] { sink(chunk, readAt); });
    }
}

} // namespace rv

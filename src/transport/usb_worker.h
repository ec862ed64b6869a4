#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace rv {

class UsbTransport;

// The USB thread: owns the UsbTransport and runs jobs on it strictly one after another, in the
// order they were posted, so the device sees one request at a time as its protocol wants. USB
// traffic is synchronous and a silent device holds each read for up to a second; on this thread
// that wait never reaches the event loop.
//
// A job runs on the USB thread and returns a completion; the completion runs on the thread this
// object lives on (the engine's), on a later turn of its event loop, after the object has taken
// note of the transport's connection state as the job left it. Completions arrive in job order.
// Nothing is delivered once the object is gone.
class UsbWorker : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void()>;
    using Job = std::function<Completion(UsbTransport &transport)>;

    explicit UsbWorker(std::unique_ptr<UsbTransport> transport, QObject *parent = nullptr);
    // Drops the waiting jobs, makes the running one give up at its next request and waits for it
    // (at most one request's time-out).
    ~UsbWorker() override;

    UsbWorker(const UsbWorker &) = delete;
    UsbWorker &operator=(const UsbWorker &) = delete;

    void post(Job job);
    // Like post(), but a job with the same key that is still waiting at the end of the queue is
    // replaced by this one instead of running as well; `dropped` (of the replaced job) runs in
    // place of its completion. Only the last job can be replaced, so the order of the jobs that
    // do run never changes. This keeps a slow device from piling up reads the program asks for
    // periodically.
    void post(Job job, const QString &key, Completion dropped = {});

    // Runs `work` on the USB thread and blocks the caller until it has run. Only for start-up,
    // before anything else is queued, where the wait is one quick library call.
    void runAndWait(const std::function<void(UsbTransport &transport)> &work);

    // The transport's isConnected() as of the last completion delivered.
    bool transportConnected() const { return m_connected; }
    // Jobs posted and not yet finished (the running one included).
    std::size_t pendingJobs() const;

private:
    struct Entry
    {
        Job job;
        QString key;
        Completion dropped;
    };

    void loop();
    void deliver(Completion completion, bool connected);

    std::unique_ptr<UsbTransport> m_transport;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_queue; // guarded by m_mutex
    bool m_busy = false;       // guarded by m_mutex
    bool m_stopping = false;   // guarded by m_mutex
    bool m_connected = false;  // this object's thread only
    std::unique_ptr<QThread> m_thread;
};

} // namespace rv

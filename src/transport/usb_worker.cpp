/*
 * Runs jobs for one UsbTransport on a dedicated QThread. post() appends to a mutex-guarded deque
 * and wakes the loop. The loop takes one entry at a time, runs it against the transport outside
 * the lock, and then deliver() queues its completion back to this object's thread, together with
 * the transport's connection state. A keyed post may overwrite the last waiting entry instead of
 * appending.
 */
#include "transport/usb_worker.h"

#include "logging/debuglogger.h"
#include "transport/usb_transport.h"

#include <QThread>

#include <exception>
#include <future>

namespace rv {

UsbWorker::UsbWorker(std::unique_ptr<UsbTransport> transport, QObject *parent)
    : QObject(parent), m_transport(std::move(transport))
{
    // The thread starts in the constructor body, after m_transport has been set in the initialiser
    // list, so the loop never sees it empty.
    m_thread.reset(QThread::create([this] { loop(); }));
    m_thread->setObjectName(QStringLiteral("usb"));
    m_thread->start();
}

UsbWorker::~UsbWorker()
{
    {
        std::lock_guard lock(m_mutex);
        // Stopping is set and the queue cleared under the lock, so the loop exits at its next wake
        // instead of taking another job.
        m_stopping = true;
        m_queue.clear();
    }
    // The interrupt makes a job that is running give up at its next request; the wait below then
    // joins the thread before the members are destroyed.
    m_transport->interrupt();
    m_wake.notify_all();
    m_thread->wait();
}

void UsbWorker::post(Job job)
{
    post(std::move(job), QString(), {});
}

void UsbWorker::post(Job job, const QString &key, Completion dropped)
{
    Completion replaced;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        // Only the back entry, with the same non-empty key, is replaced. Example: for a queue [x,
        // y], a new post keyed x is appended, because the back entry is y.
        if (!key.isEmpty() && !m_queue.empty() && m_queue.back().key == key) {
            replaced = std::move(m_queue.back().dropped);
            m_queue.back() = Entry{std::move(job), key, std::move(dropped)};
        } else {
            m_queue.push_back(Entry{std::move(job), key, std::move(dropped)});
        }
    }
    m_wake.notify_one();
    // The replaced job's `dropped` callback is queued to this object's thread after the lock has
    // been released.
    if (replaced)
        QMetaObject::invokeMethod(this, std::move(replaced), Qt::QueuedConnection);
}

void UsbWorker::runAndWait(const std::function<void(UsbTransport &)> &work)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    post([&work, &done](UsbTransport &transport) -> Completion {
        work(transport);
        done.set_value();
        return {};
    });
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
    }
    finished.wait();
}

std::size_t UsbWorker::pendingJobs() const
{
    std::lock_guard lock(m_mutex);
    // A job that is running has already left the queue; m_busy counts it.
    return m_queue.size() + (m_busy ? 1 : 0);
}

void UsbWorker::loop()
{
    for (;;) {
        Entry entry;
        {
            std::unique_lock lock(m_mutex);
            // Cleared under the same lock before waiting, so pendingJobs() reports 0 once the
            // queue is empty and the last job is done.
            m_busy = false;
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Stopping is checked before the queue, so waiting jobs never run once destruction has
            // begun.
            if (m_stopping)
                return;
            entry = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        Completion completion;
        try {
            // Runs without the lock, so post() and pendingJobs() are not held up by a silent
            // device.
            completion = entry.job(*m_transport);
        } catch (const std::exception &e) {
            // A job is written not to throw; if one does, the thread must live on for the rest.
            DebugLogger::e(QStringLiteral("USB job failed: ") + QString::fromLocal8Bit(e.what()));
        }
        // A job that threw leaves the completion empty, but the connection state is still
        // delivered.
        deliver(std::move(completion), m_transport->isConnected());
    }
}

void UsbWorker::deliver(Completion completion, bool connected)
{
    QMetaObject::invokeMethod(
        this,
        [this, completion = std::move(completion), connected] {
            m_connected = connected;
            if (completion)
                completion();
        },
        Qt::QueuedConnection);
}

} // namespace rv

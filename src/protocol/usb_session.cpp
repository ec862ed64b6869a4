/*
 * Keeps the engine's thread off the device: every device access is a job posted to the UsbWorker,
 * and its answer comes back through a completion that updates this object's cached state. Only the
 * first isAvailable() blocks, on runAndWait. Later calls return the cached m_available and post a
 * probe whose completion calls setAvailable, which fires the change callback only when the answer
 * flips. connect() uses m_connecting so attempts never overlap, and only its completion clears the
 * flag.
 */
#include "protocol/usb_session.h"

#include "transport/usb_transport.h"

namespace rv {

namespace {

const QString kProbeKey = QStringLiteral("probe");

} // namespace

UsbSession::UsbSession(const UiContext &uiContext, QObject *parent)
    : UsbSession(std::make_unique<UsbTransport>(uiContext), parent)
{
}

UsbSession::UsbSession(std::unique_ptr<UsbTransport> transport, QObject *parent)
    : QObject(parent), m_worker(std::make_unique<UsbWorker>(std::move(transport)))
{
}

UsbSession::~UsbSession()
{
    // The USB thread first: no job may outlive the callbacks it reports to.
    m_worker.reset();
}

bool UsbSession::isAvailable()
{
    if (!m_probed) {
        bool available = false;
        // runAndWait returns after the job has run on the USB thread, so `available` is written
        // before it is read below.
        m_worker->runAndWait([&available](UsbTransport &t) { available = t.isAvailable(); });
        m_probed = true;
        m_available = available;
        return m_available;
    }
    // Returns the previous answer at once; the fresh probe's result arrives on a later call or
    // through the change callback.
    probe();
    return m_available;
}

bool UsbSession::isConnected()
{
    return m_worker->transportConnected();
}

void UsbSession::probe()
{
    // One probe waiting is enough: a second would only repeat its answer.
    m_worker->post(
        [this](UsbTransport &t) -> UsbWorker::Completion {
            const bool available = t.isAvailable();
            return [this, available] { setAvailable(available); };
        },
        kProbeKey);
}

void UsbSession::setAvailable(bool available)
{
    if (available == m_available)
        return;
    m_available = available;
    if (m_availabilityChanged)
        m_availabilityChanged();
}

void UsbSession::connect(ConnectDone done)
{
    if (m_connecting)
        return;
    m_connecting = true;
    m_worker->post([this, done = std::move(done)](UsbTransport &t) -> UsbWorker::Completion {
        const bool ok = t.connect();
        return [this, done, ok] {
            m_connecting = false;
            if (done)
                done(ok, QString());
        };
    });
}

void UsbSession::restart()
{
    m_worker->post([](UsbTransport &t) -> UsbWorker::Completion {
        t.restart();
        return {};
    });
}

} // namespace rv

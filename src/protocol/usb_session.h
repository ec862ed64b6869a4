#pragma once

#include "common/localizations.h"
#include "protocol/usb_link.h"
#include "transport/usb_worker.h"

#include <QObject>

#include <functional>
#include <memory>

namespace rv {

class UsbTransport;

// The engine's side of the USB link: the USB thread (UsbWorker with its UsbTransport) and what
// the engine may know about the device without waiting for it.
//
// The transport pass needs "is a device there?" and "is it connected?" at once, every two
// seconds, but only the USB thread may touch the device. So both answers are the last ones the
// USB thread reported: each isAvailable() returns the answer of the previous probe and queues a
// fresh one; isConnected() is the transport's state after the last job. Only the very first
// isAvailable() probes and waits, so that the engine's first transport pass already sees a
// device that is plugged in (and never opens the serial port or the socket in its place).
class UsbSession : public QObject, public UsbLink
{
    Q_OBJECT
public:
    // The production transport (libusb from beside the program or from the system).
    explicit UsbSession(const UiContext &uiContext, QObject *parent = nullptr);
    explicit UsbSession(std::unique_ptr<UsbTransport> transport, QObject *parent = nullptr);
    ~UsbSession() override;

    bool isAvailable() override;
    bool isConnected() override;
    // One attempt at a time: while one is under way a second is not started (and its `done` is
    // not called); the supervision asks again on its next tick anyway.
    void connect(ConnectDone done) override;
    // Lets go of the device and forgets its tree; the supervision connects and fetches anew.
    void restart();

    // Called on the engine's thread when a probe finds a device where there was none, or none
    // where there was one; the engine then runs its transport pass at once instead of waiting
    // for the next tick.
    void setAvailabilityChanged(std::function<void()> callback) { m_availabilityChanged = std::move(callback); }

    // The USB thread, for the engine's USB commands and for tools that browse the device.
    UsbWorker &worker() { return *m_worker; }

private:
    void probe();
    void setAvailable(bool available);

    std::unique_ptr<UsbWorker> m_worker;
    bool m_probed = false;
    bool m_available = false;
    bool m_connecting = false;
    std::function<void()> m_availabilityChanged;
};

} // namespace rv

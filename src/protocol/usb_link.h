#pragma once

#include "transport/transport_types.h"

namespace rv {

// The engine's attachment point for the USB link. The USB transport will
// implement it; until then the engine holds none, so no USB device is ever available, `usbMode`
// and `usbConnected` stay false and the transport selection goes straight to serial and socket.
class UsbLink
{
public:
    virtual ~UsbLink() = default;
    virtual bool isAvailable() = 0;
    virtual bool isConnected() = 0;
    // Completes on a later turn of the event loop (see ConnectDone).
    virtual void connect(ConnectDone done) = 0;
};

} // namespace rv

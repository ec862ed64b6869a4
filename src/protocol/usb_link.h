#pragma once

#include "transport/transport_types.h"

namespace rv {

// The engine's attachment point for the USB link (implemented by UsbSession). The engine asks it
// on every transport pass whether a device is there and whether it is connected, so both answers
// must come at once, without touching the device on the caller's thread.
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

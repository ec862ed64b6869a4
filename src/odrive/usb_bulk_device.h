#pragma once

#include <QString>

#include <cstdint>
#include <span>

namespace rv {

// The host side of one USB device with bulk endpoints: exactly what the ODrive connection needs
// from libusb. Production uses LibUsbBulkDevice (libusb loaded at run time, or any library that
// exports the same functions, such as the emulated device); tests plug in a device stand-in.
//
// Return codes are libusb's: 0 on success, a negative LIBUSB_ERROR_* value otherwise.
class UsbBulkDevice
{
public:
    virtual ~UsbBulkDevice() = default;

    // Opens the first device with these ids unless one is open already; true when a device is
    // open afterwards.
    virtual bool open(std::uint16_t vendorId, std::uint16_t productId) = 0;
    virtual bool isOpen() const = 0;
    virtual int claimInterface(int interfaceNumber) = 0;
    virtual int releaseInterface(int interfaceNumber) = 0;
    // Closes the open device, if any.
    virtual void close() = 0;

    // One bulk transfer; the direction is bit 7 of the endpoint address. `transferred` receives
    // the number of bytes moved. A timeout of 0 waits without limit.
    virtual int bulkTransfer(std::uint8_t endpointAddress, std::span<std::uint8_t> buffer, int &transferred,
                             unsigned timeoutMs) = 0;
    // The library's name for a return code ("LIBUSB_ERROR_TIMEOUT").
    virtual QString errorName(int code) const = 0;
};

} // namespace rv

#pragma once

#include "odrive/libusb_loader.h"
#include "odrive/usb_bulk_device.h"

#include <memory>

namespace rv {

// The production device: one libusb context and at most one open handle. Without a library (or
// when libusb cannot set up a context) no device is ever found.
class LibUsbBulkDevice final : public UsbBulkDevice
{
public:
    explicit LibUsbBulkDevice(std::shared_ptr<const LibUsb> lib);
    ~LibUsbBulkDevice() override;

    LibUsbBulkDevice(const LibUsbBulkDevice &) = delete;
    LibUsbBulkDevice &operator=(const LibUsbBulkDevice &) = delete;

    bool open(std::uint16_t vendorId, std::uint16_t productId) override;
    bool isOpen() const override { return m_handle != nullptr; }
    int claimInterface(int interfaceNumber) override;
    int releaseInterface(int interfaceNumber) override;
    void close() override;
    int bulkTransfer(std::uint8_t endpointAddress, std::span<std::uint8_t> buffer, int &transferred,
                     unsigned timeoutMs) override;
    QString errorName(int code) const override;

private:
    // libusb's LIBUSB_ERROR_NO_DEVICE, answered when there is no handle to use.
    static constexpr int kNoDevice = -4;

    std::shared_ptr<const LibUsb> m_lib; // null when libusb is unusable
    LibUsbContext *m_context = nullptr;
    LibUsbDeviceHandle *m_handle = nullptr;
};

} // namespace rv

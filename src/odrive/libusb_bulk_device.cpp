/*
 * Wraps one libusb context and at most one device handle behind UsbBulkDevice, forwarding each
 * call to the loaded function table. Without an open handle, claim, release and transfers answer
 * kNoDevice. A failed init in the constructor drops the library, after which open always fails.
 */
#include "odrive/libusb_bulk_device.h"

#include "logging/debuglogger.h"

#include <algorithm>
#include <limits>

namespace rv {

LibUsbBulkDevice::LibUsbBulkDevice(std::shared_ptr<const LibUsb> lib) : m_lib(std::move(lib))
{
    if (!m_lib)
        return;
    const int rc = m_lib->init(&m_context);
    if (rc != 0) {
        // Without a context every later call would fall back to libusb's uninitialised default
        // context; treat the library as absent instead.
        DebugLogger::w(QStringLiteral("libusb_init: ") + errorName(rc));
        m_lib.reset();
        m_context = nullptr;
    }
}

LibUsbBulkDevice::~LibUsbBulkDevice()
{
    close();
}

bool LibUsbBulkDevice::open(std::uint16_t vendorId, std::uint16_t productId)
{
    // An open handle is kept even when other ids are asked for.
    if (m_handle)
        return true;
    if (!m_lib)
        return false;
    m_handle = m_lib->openDeviceWithVidPid(m_context, vendorId, productId);
    return m_handle != nullptr;
}

int LibUsbBulkDevice::claimInterface(int interfaceNumber)
{
    return m_handle ? m_lib->claimInterface(m_handle, interfaceNumber) : kNoDevice;
}

int LibUsbBulkDevice::releaseInterface(int interfaceNumber)
{
    return m_handle ? m_lib->releaseInterface(m_handle, interfaceNumber) : kNoDevice;
}

void LibUsbBulkDevice::close()
{
    if (!m_handle)
        return;
    m_lib->close(m_handle);
    // Cleared so that a second close, such as the destructor's after an explicit one, does
    // nothing.
    m_handle = nullptr;
}

int LibUsbBulkDevice::bulkTransfer(std::uint8_t endpointAddress, std::span<std::uint8_t> buffer, int &transferred,
                                   unsigned timeoutMs)
{
    // Reset first so the count reads 0 on the no-handle path too.
    transferred = 0;
    if (!m_handle)
        return kNoDevice;
    // libusb takes an int length, so a larger span is clamped to what it can describe.
    const int length = static_cast<int>(std::min<std::size_t>(buffer.size(), std::numeric_limits<int>::max()));
    int moved = 0;
    const int rc = m_lib->bulkTransfer(m_handle, endpointAddress, buffer.data(), length, &moved, timeoutMs);
    // Trust the library's count only within the buffer it was given.
    transferred = std::clamp(moved, 0, length);
    return rc;
}

QString LibUsbBulkDevice::errorName(int code) const
{
    const char *name = m_lib ? m_lib->errorName(code) : nullptr;
    // With no library or an unknown code, the number is shown instead, e.g. "LIBUSB_ERROR -4".
    return name ? QString::fromLatin1(name) : QStringLiteral("LIBUSB_ERROR ") + QString::number(code);
}

} // namespace rv

#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace rv {

// Finding out why a USB motor that is plugged in cannot be opened. libusb only says "no device"
// when the device node is not ours to open, so the device list of sysfs is read directly.

// Where the kernel lists USB devices and where their nodes live; tests point these elsewhere.
struct UsbDeviceTree
{
    QString sysfsRoot = QStringLiteral("/sys/bus/usb/devices");
    QString devRoot = QStringLiteral("/dev/bus/usb");
    // Whether this process may open `node` for reading and writing.
    std::function<bool(const QString &node)> canOpen;
};

// The device nodes (/dev/bus/usb/BBB/DDD) of plugged-in devices with this vendor and product id
// that this process may not open.
QStringList inaccessibleUsbDevices(std::uint16_t vendorId, std::uint16_t productId,
                                   const UsbDeviceTree &tree = UsbDeviceTree());

// What to tell the user about such a device: the node, the udev rule and how to install it.
QString usbAccessDeniedText(const QString &node);

} // namespace rv

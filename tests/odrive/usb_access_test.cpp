/*
 * Checks the USB permission report against a fake sysfs tree built in a temporary folder.
 * writeDevice lays out one device folder with its four attribute files. The first test checks
 * which device nodes inaccessibleUsbDevices reports through an injected canOpen, and the second
 * checks what usbAccessDeniedText names.
 */
#include "odrive/usb_access.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rv;

namespace {

void writeDevice(const QDir &root, const QString &name, const QByteArray &vendor, const QByteArray &product,
                 const QByteArray &bus, const QByteArray &dev)
{
    ASSERT_TRUE(root.mkpath(name));
    const QDir device(root.filePath(name));
    const std::pair<const char *, QByteArray> attributes[] = {
        {"idVendor", vendor + '\n'}, {"idProduct", product + '\n'}, {"busnum", bus + '\n'}, {"devnum", dev + '\n'}};
    // An ASSERT failing here only returns from this helper; the test itself carries on.
    for (const auto &[file, value] : attributes) {
        QFile f(device.filePath(QString::fromLatin1(file)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(value);
    }
}

} // namespace

// Only the motor's own vendor/product pair counts, its node path comes from the bus and device
// numbers, and a node the process may open is not reported.
TEST(UsbAccess, reportsOnlyTheMotorsNodesThatCannotBeOpened)
{
    QTemporaryDir dir;
    const QDir sysfs(dir.path());
    // Bus 1, device 4 must become /dev/bus/usb/001/004, each number zero-padded to three digits.
    writeDevice(sysfs, QStringLiteral("1-1"), "1209", "0d32", "1", "4");
    writeDevice(sysfs, QStringLiteral("1-2"), "1209", "0D32", "1", "17");   // upper-case hex, open for us
    writeDevice(sysfs, QStringLiteral("2-1"), "1d6b", "0002", "2", "1");    // a hub
    writeDevice(sysfs, QStringLiteral("3-1"), "1209", "0d33", "3", "2");    // another product

    UsbDeviceTree tree;
    tree.sysfsRoot = dir.path();
    tree.devRoot = QStringLiteral("/dev/bus/usb");
    QStringList asked;
    // canOpen records every node asked about. Only /017 opens, so 1-2 is left out of the report
    // even though it matches.
    tree.canOpen = [&](const QString &node) {
        asked << node;
        return node.endsWith(QStringLiteral("/017"));
    };
    EXPECT_EQ(inaccessibleUsbDevices(0x1209, 0x0D32, tree), QStringList{QStringLiteral("/dev/bus/usb/001/004")});
    // Two asks means only the two matching devices were tried; the hub and the other product are
    // filtered out before any open. The upper-case 0D32 matched too.
    EXPECT_EQ(asked.size(), 2);

    // A sysfs root that does not exist yields an empty list rather than an error.
    tree.sysfsRoot = dir.filePath(QStringLiteral("missing"));
    EXPECT_TRUE(inaccessibleUsbDevices(0x1209, 0x0D32, tree).isEmpty());
}

TEST(UsbAccess, theMessageNamesTheNodeAndTheUdevRule)
{
    const QString text = usbAccessDeniedText(QStringLiteral("/dev/bus/usb/001/004"));
    EXPECT_TRUE(text.contains(QStringLiteral("/dev/bus/usb/001/004")));
    EXPECT_TRUE(text.contains(QStringLiteral("70-rotavisor.rules")));
    EXPECT_TRUE(text.contains(QStringLiteral("udevadm")));
}

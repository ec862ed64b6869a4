/*
 * Lists the plugged-in USB devices of a given vendor and product that this process cannot open, by
 * reading sysfs directories directly, and builds the message telling the user how to grant access.
 * Each entry's idVendor and idProduct are compared with the ids, its busnum and devnum give the
 * node path, and an injected or default permission check decides.
 */
#include "odrive/usb_access.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace rv {

namespace {

QString readAttribute(const QDir &device, const char *name)
{
    QFile file(device.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

bool processCanOpen(const QString &node)
{
#ifdef Q_OS_UNIX
    // On Unix this asks access() for read and write permission; elsewhere every node counts as
    // openable, so the list stays empty.
    return ::access(QFile::encodeName(node).constData(), R_OK | W_OK) == 0;
#else
    Q_UNUSED(node);
    return true;
#endif
}

} // namespace

QStringList inaccessibleUsbDevices(std::uint16_t vendorId, std::uint16_t productId, const UsbDeviceTree &tree)
{
    // Four zero-padded hex digits: 0x0D32 gives "0d32". The comparison ignores case, so "0D32" in
    // sysfs also matches.
    const QString vendor = QStringLiteral("%1").arg(vendorId, 4, 16, QLatin1Char('0'));
    const QString product = QStringLiteral("%1").arg(productId, 4, 16, QLatin1Char('0'));
    const auto canOpen = tree.canOpen ? tree.canOpen : processCanOpen;
    QStringList nodes;
    const QDir root(tree.sysfsRoot);
    // Sorting by name keeps the order stable between scans, because isAvailable compares the whole
    // list with the one it last reported. Entries without an idVendor file read as empty and are
    // skipped.
    for (const QString &entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir device(root.filePath(entry));
        if (readAttribute(device, "idVendor").compare(vendor, Qt::CaseInsensitive) != 0
            || readAttribute(device, "idProduct").compare(product, Qt::CaseInsensitive) != 0)
            continue;
        bool busOk = false;
        bool devOk = false;
        const int bus = readAttribute(device, "busnum").toInt(&busOk);
        const int dev = readAttribute(device, "devnum").toInt(&devOk);
        if (!busOk || !devOk)
            continue;
        // Bus 1, device 5 gives devRoot/001/005.
        const QString node = QStringLiteral("%1/%2/%3")
                                 .arg(tree.devRoot)
                                 .arg(bus, 3, 10, QLatin1Char('0'))
                                 .arg(dev, 3, 10, QLatin1Char('0'));
        if (!canOpen(node))
            nodes << node;
    }
    return nodes;
}

QString usbAccessDeniedText(const QString &node)
{
    return QStringLiteral(
               "Permission denied opening the USB motor at %1: install the udev rule "
               "70-rotavisor.rules (the Debian package does; by hand: sudo cp "
               "packaging/linux/70-rotavisor.rules /etc/udev/rules.d/ && sudo udevadm control --reload-rules "
               "&& sudo udevadm trigger), then unplug and replug the motor.")
        .arg(node);
}

} // namespace rv

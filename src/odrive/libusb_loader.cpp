#include "odrive/libusb_loader.h"

#include "logging/debuglogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace rv {

namespace {

// A library opened here is never closed again: libusb keeps threads and contexts alive for the
// life of the process, and unloading code that still runs would be far worse than a mapping
// that stays.
std::shared_ptr<const LibUsb> openLibrary(const QString &name, QString *error)
{
    // QLibrary hands a bare name to the platform loader as it is (no working-directory lookup on
    // Linux or macOS; Windows only ever gets an absolute path from searchOrder).
    QLibrary library(name);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        if (error)
            *error = library.errorString();
        return nullptr;
    }

    auto lib = std::make_shared<LibUsb>();
    bool complete = true;
    QStringList missing;
    auto resolve = [&](auto &slot, const char *symbol) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.resolve(symbol));
        if (!slot) {
            complete = false;
            missing << QString::fromLatin1(symbol);
        }
    };
    resolve(lib->init, "libusb_init");
    resolve(lib->openDeviceWithVidPid, "libusb_open_device_with_vid_pid");
    resolve(lib->claimInterface, "libusb_claim_interface");
    resolve(lib->releaseInterface, "libusb_release_interface");
    resolve(lib->close, "libusb_close");
    resolve(lib->bulkTransfer, "libusb_bulk_transfer");
    resolve(lib->errorName, "libusb_error_name");
    if (!complete) {
        // Not our library after all; it stays mapped (see above) but is never called.
        if (error)
            *error = name + QStringLiteral(" lacks ") + missing.join(QStringLiteral(", "));
        return nullptr;
    }
    lib->origin = name;
    return lib;
}

} // namespace

QStringList LibUsb::searchOrder(const QString &programDir)
{
    QStringList names;
    if (!programDir.isEmpty() && QFileInfo(programDir).isAbsolute()) {
        const QString dir = QDir::cleanPath(programDir);
        for (const char *file : kProgramDirNames)
            names << dir + QLatin1Char('/') + QString::fromLatin1(file);
    }
    // A bare soname: the dynamic loader searches its own paths, not the working directory.
    // Windows' loader may look in the working directory, so there the copy beside the program is
    // the only one used.
    if (kSoname[0] != '\0')
        names << QString::fromLatin1(kSoname);
    return names;
}

std::shared_ptr<const LibUsb> LibUsb::loadFile(const QString &absolutePath, QString *error)
{
    if (!QFileInfo(absolutePath).isAbsolute()) {
        if (error)
            *error = absolutePath + QStringLiteral(": not an absolute path");
        return nullptr;
    }
    return openLibrary(absolutePath, error);
}

std::shared_ptr<const LibUsb> LibUsb::loadFromSearchPath(const QString &programDir, QString *error)
{
    QStringList reasons;
    for (const QString &name : searchOrder(programDir)) {
        QString reason;
        if (auto lib = openLibrary(name, &reason))
            return lib;
        reasons << reason;
    }
    if (error)
        *error = reasons.join(QStringLiteral("; "));
    return nullptr;
}

std::shared_ptr<const LibUsb> LibUsb::load()
{
    static const std::shared_ptr<const LibUsb> lib = [] {
        const QString programDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        QString error;
        auto found = loadFromSearchPath(programDir, &error);
        if (found)
            DebugLogger::d(QStringLiteral("libusb: ") + found->origin);
        else {
            DebugLogger::w(QStringLiteral("libusb dynamic library not found"));
            DebugLogger::d(QStringLiteral("libusb: ") + error);
        }
        return found;
    }();
    return lib;
}

} // namespace rv

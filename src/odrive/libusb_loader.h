#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// Opaque libusb types, under libusb's own struct names: a function must be called through a
// pointer of exactly the type it was defined with, and the names are part of that type.
struct libusb_context;
struct libusb_device_handle;

namespace rv {

using LibUsbContext = ::libusb_context;
using LibUsbDeviceHandle = ::libusb_device_handle;

// libusb-1.0, opened at run time so the program starts and runs on machines without it (USB is
// then never available). The program uses exactly these seven functions; a library that exports
// them with libusb's signatures (the emulated ODrive device, for one) serves just as well.
//
// Where it is looked for, in order:
//   1. the program's own directory: libusb-1.0.so.0, then libusb-1.0.so (a copy shipped beside
//      the executable wins over the system's);
//   2. the system library by its soname, libusb-1.0.so.0, through the dynamic loader's normal
//      search (LD_LIBRARY_PATH, the loader cache, the system directories).
// Never the current working directory, and never a relative path: a library planted in whatever
// folder the user happens to start the program from would run with the user's rights.
class LibUsb
{
public:
    using InitFn = int (*)(LibUsbContext **context);
    using OpenFn = LibUsbDeviceHandle *(*)(LibUsbContext *context, std::uint16_t vendorId, std::uint16_t productId);
    using ClaimFn = int (*)(LibUsbDeviceHandle *handle, int interfaceNumber);
    using ReleaseFn = int (*)(LibUsbDeviceHandle *handle, int interfaceNumber);
    using CloseFn = void (*)(LibUsbDeviceHandle *handle);
    using BulkTransferFn = int (*)(LibUsbDeviceHandle *handle, unsigned char endpoint, unsigned char *data, int length,
                                   int *transferred, unsigned int timeoutMs);
    using ErrorNameFn = const char *(*)(int code);

#if defined(Q_OS_WIN)
    static constexpr const char *kSoname = "";
    static constexpr const char *kProgramDirNames[] = {"libusb-1.0.dll"};
#elif defined(Q_OS_MACOS)
    static constexpr const char *kSoname = "libusb-1.0.dylib";
    static constexpr const char *kProgramDirNames[] = {"libusb-1.0.dylib", "libusb-1.0.0.dylib"};
#else
    static constexpr const char *kSoname = "libusb-1.0.so.0";
    static constexpr const char *kProgramDirNames[] = {"libusb-1.0.so.0", "libusb-1.0.so"};
#endif

    InitFn init = nullptr;
    OpenFn openDeviceWithVidPid = nullptr;
    ClaimFn claimInterface = nullptr;
    ReleaseFn releaseInterface = nullptr;
    CloseFn close = nullptr;
    BulkTransferFn bulkTransfer = nullptr;
    ErrorNameFn errorName = nullptr;

    // Where the library came from: an absolute path, or the soname for the system library.
    QString origin;

    // The process-wide library, searched once beside the running program and then on the
    // system; null when there is none (logged once).
    static std::shared_ptr<const LibUsb> load();

    // The same search with `programDir` as the program's directory (ignored unless absolute).
    static std::shared_ptr<const LibUsb> loadFromSearchPath(const QString &programDir, QString *error = nullptr);

    // Exactly this file, which must be given by an absolute path; null otherwise, or when it
    // cannot be opened or lacks one of the seven functions.
    static std::shared_ptr<const LibUsb> loadFile(const QString &absolutePath, QString *error = nullptr);

    // The names tried by loadFromSearchPath, in order.
    static QStringList searchOrder(const QString &programDir);
};

} // namespace rv

// Where libusb is looked for, and the production device over a library found that way.
#include "odrive/libusb_loader.h"

#include "odrive/libusb_bulk_device.h"
#include "odrive/odrive_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <dlfcn.h>

using rv::LibUsb;

namespace {

// Path of the probe library, given at build time as RV_PROBE_LIBUSB; the tests below copy it under
// libusb file names.
const QString kProbe = QStringLiteral(RV_PROBE_LIBUSB);

// The probe's name for error codes tells it apart from the real libusb.
bool isProbe(const std::shared_ptr<const LibUsb> &lib)
{
    return lib && QString::fromLatin1(lib->errorName(-1)) == QStringLiteral("PROBE_ERROR");
}

QString journalOf(const QString &path)
{
    // RTLD_NOLOAD only returns a handle when the library is already loaded, so reading the journal
    // never loads it.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return QStringLiteral("(not loaded)");
    auto journal = reinterpret_cast<const char *(*)()>(dlsym(handle, "rv_probe_journal"));
    const QString text = journal ? QString::fromLatin1(journal()) : QStringLiteral("(no journal)");
    dlclose(handle); // drops only the reference taken here
    return text;
}

// Runs with the working directory changed, restoring it afterwards.
class WorkingDirectory
{
public:
    // Restored in the destructor, so a failing ASSERT that leaves the test early still puts the
    // working directory back.
    explicit WorkingDirectory(const QString &path) : m_previous(QDir::currentPath()) { QDir::setCurrent(path); }
    ~WorkingDirectory() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

} // namespace

TEST(LibUsbLoader, looksBesideTheProgramThenBySonameOnly)
{
    // An absolute program directory gives two file names beside it, then the bare soname left to
    // the system loader.
    EXPECT_EQ(LibUsb::searchOrder(QStringLiteral("/opt/rotavisor/bin")),
              (QStringList{"/opt/rotavisor/bin/libusb-1.0.so.0", "/opt/rotavisor/bin/libusb-1.0.so", "libusb-1.0.so.0"}));
    // A program directory that is not absolute would be resolved against the working directory.
    for (const QString &dir : {QString(), QStringLiteral("."), QStringLiteral("bin"), QStringLiteral("./bin")})
        EXPECT_EQ(LibUsb::searchOrder(dir), QStringList{"libusb-1.0.so.0"}) << dir.toStdString();
}

TEST(LibUsbLoader, aLibraryPlantedInTheWorkingDirectoryIsNeverLoaded)
{
    QTemporaryDir planted;
    QTemporaryDir program; // empty: nothing beside the program
    ASSERT_TRUE(planted.isValid() && program.isValid());
    for (const char *name : {"libusb-1.0.so", "libusb-1.0.so.0", "libusb-1.0.dll", "libusb-1.0.dylib"})
        ASSERT_TRUE(QFile::copy(kProbe, planted.filePath(QString::fromLatin1(name))));

    // The working directory holds the planted copies and the program directory is empty, so only
    // the bare soname remains to try.
    WorkingDirectory cwd(planted.path());
    const auto lib = LibUsb::loadFromSearchPath(program.path());
    EXPECT_FALSE(isProbe(lib));
    // Any library loaded here may only be one found by soname.
    if (lib) { // the system's libusb, when installed
        EXPECT_EQ(lib->origin, "libusb-1.0.so.0");
    }
    // loadFile turns down relative paths, with or without ./, even though a planted file sits at
    // that path in the working directory.
    EXPECT_FALSE(LibUsb::loadFile(QStringLiteral("libusb-1.0.so")));
    EXPECT_FALSE(LibUsb::loadFile(QStringLiteral("./libusb-1.0.so")));
}

TEST(LibUsbLoader, aCopyBesideTheProgramWins)
{
    // Each accepted file name is tried alone in its own directory, and origin records the full
    // path the library came from.
    for (const char *name : {"libusb-1.0.so.0", "libusb-1.0.so"}) {
        QTemporaryDir program;
        ASSERT_TRUE(program.isValid());
        const QString path = program.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QFile::copy(kProbe, path));
        const auto lib = LibUsb::loadFromSearchPath(program.path());
        EXPECT_TRUE(isProbe(lib)) << name;
        ASSERT_TRUE(lib);
        EXPECT_EQ(lib->origin, path);
    }
}

TEST(LibUsbLoader, aLibraryWithoutTheFunctionsIsRefused)
{
    // Qt's own library: a shared object that opens fine but is not libusb.
    Dl_info info{};
    // dladdr on a QtCore function gives the file QtCore was loaded from.
    ASSERT_NE(dladdr(reinterpret_cast<const void *>(&qVersion), &info), 0);
    const QString qtCore = QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
    QString error;
    EXPECT_FALSE(LibUsb::loadFile(qtCore, &error));
    // The refusal names the missing libusb_init symbol.
    EXPECT_TRUE(error.contains(QStringLiteral("libusb_init"))) << error.toStdString();
}

TEST(LibUsbBulkDevice, theOdriveConnectionThroughALoadedLibrary)
{
    const auto lib = LibUsb::loadFile(kProbe);
    ASSERT_TRUE(isProbe(lib));
    rv::ODrive odrive(rv::DwLocalizations(false), std::make_unique<rv::LibUsbBulkDevice>(lib));

    EXPECT_TRUE(odrive.isAvailable());
    EXPECT_TRUE(odrive.connect());
    EXPECT_EQ(odrive.getFloat(5), 1.5);
    odrive.setInt(6, 1);
    odrive.disconnect();
    // Init, open with the device's ids, claim of interface 2, the read request out on 0x03 and its
    // 64-byte answer in on 0x83, the write out, then release and close, every transfer with a 1000
    // ms time-out.
    EXPECT_EQ(journalOf(kProbe), "init;open ctx 1209:0d32;claim 2;"
                                 "bulk 03 len=8 timeout=1000;bulk 83 len=64 timeout=1000;"
                                 "bulk 03 len=12 timeout=1000;release 2;close");
}

TEST(LibUsbBulkDevice, withoutALibraryNoDeviceIsEverAvailable)
{
    rv::ODrive odrive(rv::DwLocalizations(false), std::make_unique<rv::LibUsbBulkDevice>(nullptr));
    // With no library every call fails quietly: nothing is available, connect fails and getInt
    // gives 0.
    EXPECT_FALSE(odrive.isAvailable());
    EXPECT_FALSE(odrive.connect());
    EXPECT_EQ(odrive.getInt(1, 4), 0);
    odrive.disconnect();
}

#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace rv {

// How a port frames its bytes: always 8 data bits, 1 stop bit and no flow control; the rate and
// the parity vary. The motor link runs at 921600 without parity (the default); a chip's own ROM
// bootloader wants even parity at a rate it measures from the first byte.
enum class SerialParity { None, Even };

struct SerialSettings
{
    int baud = 921600;
    SerialParity parity = SerialParity::None;
    bool operator==(const SerialSettings &) const = default;
};

// "921600 8N1", "115200 8E1".
QString serialSettingsText(const SerialSettings &settings);

// One serial port, opened for reading and writing and set to 921600 8N1 without flow control.
// Implementations are thin wrappers; all timing, retry and selection logic lives in SerialTransport.
//
// Threads: the reader thread calls waitReadable, bytesWaiting, readNonBlocking and lastError while
// the port is open; interruptWait may be called from any thread; every other call happens on the
// event loop's thread, and close() only after the reader has been joined.
class SerialPort
{
public:
    virtual ~SerialPort() = default;
    virtual QString name() const = 0;
    // Opens the device for reading and writing (libserialport mode 3).
    virtual bool open(QString *error) = 0;
    // Applies the rate and parity, 8 data bits, 1 stop bit, no flow control; also to a port
    // that is open and being read already. A rate the port cannot take is an error.
    virtual bool configure(const SerialSettings &settings, QString *error) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual bool drain() = 0;                         // wait until written bytes have left
    virtual int writeNonBlocking(const char *data, int length) = 0; // bytes taken (0 when the
                                                                     // buffer is full), < 0 on error
    // > 0 input (or an end-of-line condition) is ready, 0 time-out or interrupted, < 0 error.
    virtual int waitReadable(int timeoutMs) = 0;
    // Makes a waitReadable in progress, or the next one, return 0 promptly, so a reader can be
    // stopped without waiting out its time-out.
    virtual void interruptWait() = 0;
    virtual int bytesWaiting() = 0;                   // < 0 on error
    virtual int readNonBlocking(char *data, int maxLength) = 0;     // < 0 on error
    // Drops what has arrived but not been read yet (the OS input buffer). Ports that cannot do it
    // leave the input as it is.
    virtual void discardInput() {}
    // The text of the last failed call made on the calling thread.
    virtual QString lastError() const = 0;
    // Whether the last open() failed because the user may not use the device (EACCES/EPERM),
    // which the user can fix, unlike a missing or busy port.
    virtual bool openDeniedAccess() const { return false; }
};

// What to tell a user whose account may not open `device`: the device and the fix.
QString serialAccessDeniedText(const QString &device);

// Lists and creates ports.
class SerialPortDriver
{
public:
    virtual ~SerialPortDriver() = default;
    // Port names the system knows (libserialport's list).
    virtual QStringList listPorts() = 0;
    // A port object for a name from listPorts(), or for a terminal device path (a pseudo-terminal
    // from the simulator or socat, a remote serial bridge) that the list does not show.
    virtual std::unique_ptr<SerialPort> create(const QString &name) = 0;
};

// libserialport for listed ports, POSIX termios for other terminal paths.
std::unique_ptr<SerialPortDriver> createSystemSerialPortDriver();

// The two halves of the system driver, for the simulator and for tests.
QStringList libSerialPortNames();
std::unique_ptr<SerialPort> createLibSerialPort(const QString &name);
// A terminal device path (pseudo-terminal, socat link) opened with termios; null where the
// platform has no POSIX terminals.
std::unique_ptr<SerialPort> createPosixSerialPort(const QString &path);

// Whether `path` names an existing terminal-like character device (symbolic links followed).
bool isTerminalDevicePath(const QString &path);

} // namespace rv

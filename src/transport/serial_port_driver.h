#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace rv {

// One serial port, opened for reading and writing and set to 921600 8N1 without flow control.
// Implementations are thin wrappers; all timing, retry and selection logic lives in SerialTransport.
// Apart from the reader's calls (waitReadable, bytesWaiting, read) every call happens on the
// event loop's thread.
class SerialPort
{
public:
    virtual ~SerialPort() = default;
    virtual QString name() const = 0;
    virtual bool open(QString *error) = 0;            // open read/write and configure
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual bool drain() = 0;                         // wait until written bytes have left
    virtual int writeNonBlocking(const char *data, int length) = 0; // bytes taken, < 0 on error
    virtual int waitReadable(int timeoutMs) = 0;      // > 0 readable, 0 time-out, < 0 error
    virtual int bytesWaiting() = 0;                   // < 0 on error
    virtual int readNonBlocking(char *data, int maxLength) = 0;     // < 0 on error
    virtual QString lastError() const = 0;
};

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

} // namespace rv

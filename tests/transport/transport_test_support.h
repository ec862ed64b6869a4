#pragma once

// Helpers for the transport tests: a log recorder, a scripted serial port (the driver seam) and a
// real pseudo-terminal pair.
#include "support/log_capture.h"
#include "logging/debuglogger.h"
#include "support/wait.h"
#include "transport/serial_port_driver.h"

#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace rv::test {

// The other end of a scripted serial port: what the device sends, what the host wrote, and how
// the port misbehaves. Shared between the test and the ports the fake driver creates; the reader
// thread touches it, hence the lock.
struct FakeWire
{
    std::mutex mutex;
    std::condition_variable changed;

    QStringList ports;          // what the driver lists
    bool failOpen = false;
    bool denyAccess = false;    // with failOpen: the failure is EACCES, not a missing device
    QString configureError;     // non-empty: configure() fails with it
    QByteArray incoming;        // device -> host, not yet read
    QString readError;          // non-empty: the next bytesWaiting() fails with it
    QByteArray written;         // host -> device
    std::deque<int> writePlan;  // per attempt: bytes accepted at most (0 none, < 0 error); empty: all
    QStringList events;         // "open NAME", "close NAME", "drain", "write N"
    int openPorts = 0;
    int reads = 0;
    bool interrupted = false;

    void feed(const QByteArray &bytes)
    {
        std::lock_guard lock(mutex);
        incoming += bytes;
        changed.notify_all();
    }
    void failReads(const QString &error)
    {
        std::lock_guard lock(mutex);
        readError = error;
        changed.notify_all();
    }
    template<typename T, typename F>
    T with(F f)
    {
        std::lock_guard lock(mutex);
        return f();
    }
};

class FakeSerialPort final : public SerialPort
{
public:
    FakeSerialPort(QString name, std::shared_ptr<FakeWire> wire) : m_name(std::move(name)), m_wire(std::move(wire)) {}
    ~FakeSerialPort() override { close(); }

    QString name() const override { return m_name; }
    bool openDeniedAccess() const override
    {
        std::lock_guard lock(m_wire->mutex);
        return m_wire->failOpen && m_wire->denyAccess;
    }
    bool open(QString *error) override
    {
        std::lock_guard lock(m_wire->mutex);
        if (m_wire->failOpen) {
            if (error)
                *error = QStringLiteral("Permission denied");
            return false;
        }
        m_open = true;
        ++m_wire->openPorts;
        m_wire->events << QStringLiteral("open ") + m_name;
        return true;
    }
    bool configure(const SerialSettings &, QString *error) override
    {
        std::lock_guard lock(m_wire->mutex);
        if (!m_wire->configureError.isEmpty()) {
            if (error)
                *error = m_wire->configureError;
            return false;
        }
        return true;
    }
    bool isOpen() const override { return m_open; }
    void close() override
    {
        if (!m_open)
            return;
        std::lock_guard lock(m_wire->mutex);
        m_open = false;
        --m_wire->openPorts;
        m_wire->events << QStringLiteral("close ") + m_name;
    }
    bool drain() override
    {
        std::lock_guard lock(m_wire->mutex);
        m_wire->events << QStringLiteral("drain");
        return true;
    }
    int writeNonBlocking(const char *data, int length) override
    {
        std::lock_guard lock(m_wire->mutex);
        int n = length;
        if (!m_wire->writePlan.empty()) {
            n = std::min(m_wire->writePlan.front(), length);
            m_wire->writePlan.pop_front();
        }
        m_wire->events << QStringLiteral("write %1").arg(n);
        if (n > 0)
            m_wire->written.append(data, n);
        return n;
    }
    int waitReadable(int timeoutMs) override
    {
        std::unique_lock lock(m_wire->mutex);
        m_wire->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return m_wire->interrupted || !m_wire->incoming.isEmpty() || !m_wire->readError.isEmpty();
        });
        if (m_wire->interrupted) {
            m_wire->interrupted = false;
            return 0;
        }
        return (!m_wire->incoming.isEmpty() || !m_wire->readError.isEmpty()) ? 1 : 0;
    }
    void interruptWait() override
    {
        std::lock_guard lock(m_wire->mutex);
        m_wire->interrupted = true;
        m_wire->changed.notify_all();
    }
    int bytesWaiting() override
    {
        std::lock_guard lock(m_wire->mutex);
        if (!m_wire->readError.isEmpty()) {
            m_lastError = m_wire->readError;
            return -1;
        }
        return static_cast<int>(m_wire->incoming.size());
    }
    int readNonBlocking(char *data, int maxLength) override
    {
        std::lock_guard lock(m_wire->mutex);
        const int n = std::min(maxLength, static_cast<int>(m_wire->incoming.size()));
        std::copy_n(m_wire->incoming.constData(), n, data);
        m_wire->incoming.remove(0, n);
        ++m_wire->reads;
        return n;
    }
    QString lastError() const override { return m_lastError; }

private:
    QString m_name;
    std::shared_ptr<FakeWire> m_wire;
    bool m_open = false;
    QString m_lastError;
};

class FakeSerialPortDriver final : public SerialPortDriver
{
public:
    explicit FakeSerialPortDriver(std::shared_ptr<FakeWire> wire) : m_wire(std::move(wire)) {}
    QStringList listPorts() override
    {
        return m_wire->with<QStringList>([&] { return m_wire->ports; });
    }
    std::unique_ptr<SerialPort> create(const QString &name) override
    {
        return std::make_unique<FakeSerialPort>(name, m_wire);
    }

private:
    std::shared_ptr<FakeWire> m_wire;
};

// A real pseudo-terminal: the test holds the master, the transport opens the slave path.
class PtyPair
{
public:
    PtyPair()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        if (const char *name = ::ptsname(m_master))
            m_slavePath = QString::fromLocal8Bit(name);
    }
    ~PtyPair() { closeMaster(); }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool ok() const { return m_master >= 0 && !m_slavePath.isEmpty(); }
    QString slavePath() const { return m_slavePath; }

    void closeMaster()
    {
        if (m_master >= 0) {
            ::close(m_master);
            m_master = -1;
        }
    }

    // Writes everything, waiting for room when the slave's input buffer is full.
    bool write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
        return true;
    }

    // Whatever the host has written so far (no waiting).
    QByteArray readAvailable()
    {
        QByteArray out;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        m_received += out;
        return out;
    }
    // Everything read so far.
    const QByteArray &received() const { return m_received; }

    // True once the slave side has been closed by everyone (the master sees a hang-up).
    bool slaveClosed()
    {
        pollfd p{m_master, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
    }

private:
    int m_master = -1;
    QString m_slavePath;
    QByteArray m_received;
};

} // namespace rv::test

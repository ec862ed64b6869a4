// The production serial port: libserialport, for the ports the library lists (USB-to-serial
// adapters, on-board UARTs).
#include "transport/serial_port_driver.h"

#include <libserialport.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <atomic>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace rv {

namespace {

// sp_wait cannot include a wake-up descriptor, so a wait is cut into slices of this length and
// interruptWait() is noticed between them.
constexpr int kWaitSliceMs = 50;

// Holds one error text per thread, so a failure on the reader thread and one on the event loop do
// not overwrite each other.
thread_local QString t_lastError;

// The text for a failed call. The OS message exists only after SP_ERR_FAIL.
QString errorText(sp_return rc)
{
    // Only SP_ERR_FAIL carries an OS message. The library's string is copied and then freed, and a
    // null message falls back to a fixed text.
    switch (rc) {
    case SP_ERR_FAIL: {
        char *msg = sp_last_error_message();
        QString text = msg ? QString::fromLocal8Bit(msg).trimmed() : QStringLiteral("operation failed");
        if (msg)
            sp_free_error_message(msg);
        return text;
    }
    case SP_ERR_ARG: return QStringLiteral("invalid argument");
    case SP_ERR_MEM: return QStringLiteral("out of memory");
    case SP_ERR_SUPP: return QStringLiteral("operation not supported");
    // Codes without a text show their number.
    default: return QStringLiteral("error %1").arg(static_cast<int>(rc));
    }
}

// Used by the count-returning methods: it records the text for lastError() and yields -1, their
// failure value.
int failCount(sp_return rc)
{
    t_lastError = errorText(rc);
    return -1;
}

class LibSerialPort final : public SerialPort
{
public:
    // Only stores the name; the library port is looked up in open().
    explicit LibSerialPort(QString name) : m_name(std::move(name)) {}

    // close() frees the event set and closes the port first; the port struct is freed only after
    // that.
    ~LibSerialPort() override
    {
        close();
        if (m_port)
            sp_free_port(m_port);
    }

    QString name() const override { return m_name; }
    bool openDeniedAccess() const override { return m_openDeniedAccess; }

    bool open(QString *error) override
    {
        // A second open() on an open port succeeds without doing anything.
        if (m_open)
            return true;
        // The sp_port is looked up once and kept across close() and a later reopen.
        if (!m_port) {
            const sp_return rc = sp_get_port_by_name(QFile::encodeName(m_name).constData(), &m_port);
            if (rc != SP_OK) {
                // Cleared so that the next open() tries the lookup again.
                m_port = nullptr;
                return fail(error, rc);
            }
        }
        if (const sp_return rc = sp_open(m_port, SP_MODE_READ_WRITE); rc != SP_OK) {
            // The OS code means something only after SP_ERR_FAIL; other failures use 0, which
            // never counts as denied access.
            const int code = rc == SP_ERR_FAIL ? sp_last_error_code() : 0;
            m_openDeniedAccess = code == EACCES || code == EPERM;
            return fail(error, rc);
        }
        m_openDeniedAccess = false;
        // sp_wait in waitReadable() blocks on this event set. If it cannot be built, the port is
        // closed again so that open() leaves nothing half open.
        sp_event_set *events = nullptr;
        if (const sp_return rc = sp_new_event_set(&events); rc != SP_OK) {
            sp_close(m_port);
            return fail(error, rc);
        }
        if (const sp_return rc = sp_add_port_events(events, m_port, SP_EVENT_RX_READY); rc != SP_OK) {
            sp_free_event_set(events);
            sp_close(m_port);
            return fail(error, rc);
        }
        // m_events and m_open are set only after every step has succeeded.
        m_events = events;
        m_open = true;
        return true;
    }

    bool configure(const SerialSettings &settings, QString *error) override
    {
        // No library call failed here, so the text is set directly instead of through fail().
        if (!m_open) {
            t_lastError = QStringLiteral("port not open");
            if (error)
                *error = t_lastError;
            return false;
        }
        // The braced list makes every setter run, left to right, before any result is examined;
        // only the first failure is reported.
        for (const sp_return rc : {sp_set_flowcontrol(m_port, SP_FLOWCONTROL_NONE),
                                   sp_set_baudrate(m_port, settings.baud), sp_set_bits(m_port, 8),
                                   sp_set_stopbits(m_port, 1),
                                   sp_set_parity(m_port, settings.parity == SerialParity::Even ? SP_PARITY_EVEN
                                                                                                : SP_PARITY_NONE)}) {
            if (rc != SP_OK)
                return fail(error, rc);
        }
        return true;
    }

    bool isOpen() const override { return m_open; }

    void close() override
    {
        if (!m_open)
            return;
        // The event set refers to the port, so it is freed before the port closes; m_port is kept
        // for the next open().
        sp_free_event_set(m_events);
        m_events = nullptr;
        sp_close(m_port);
        m_open = false;
    }

    bool drain() override
    {
        if (!m_open)
            return false;
        const sp_return rc = sp_drain(m_port);
        // fail() returns false, so this is true only when the drain succeeded.
        return rc == SP_OK || fail(nullptr, rc);
    }

    int writeNonBlocking(const char *data, int length) override
    {
        if (!m_open)
            return -1;
        const sp_return rc = sp_nonblocking_write(m_port, data, static_cast<size_t>(length));
        return rc >= 0 ? static_cast<int>(rc) : failCount(rc);
    }

    int waitReadable(int timeoutMs) override
    {
        if (!m_open)
            return 0;
        // A zero or negative time-out still waits once, for one millisecond.
        int remaining = std::max(timeoutMs, 1);
        while (remaining > 0) {
            // exchange() clears the flag as it reads it, so one interruptWait() cancels one wait:
            // the one in progress or the next.
            if (m_interrupt.exchange(false))
                return 0;
            // Example: 120 ms is waited as slices of 50, 50 and 20, with the flag checked before
            // each.
            const int slice = std::min(remaining, kWaitSliceMs);
            if (const sp_return rc = sp_wait(m_events, static_cast<unsigned>(slice)); rc != SP_OK)
                return failCount(rc);
            // sp_wait does not say whether it woke for input or timed out: ask.
            const sp_return waiting = sp_input_waiting(m_port);
            if (waiting < 0)
                return failCount(waiting);
            if (waiting > 0)
                return 1;
            // No input after waking means either a time-out or a lost device; only the latter ends
            // the wait early.
            if (hungUp()) {
                t_lastError = QStringLiteral("The device hung up");
                return -1;
            }
            remaining -= slice;
        }
        return 0;
    }

    void interruptWait() override { m_interrupt = true; }

    int bytesWaiting() override
    {
        if (!m_open)
            return -1;
        const sp_return rc = sp_input_waiting(m_port);
        return rc >= 0 ? static_cast<int>(rc) : failCount(rc);
    }

    int readNonBlocking(char *data, int maxLength) override
    {
        if (!m_open)
            return -1;
        const sp_return rc = sp_nonblocking_read(m_port, data, static_cast<size_t>(maxLength));
        return rc >= 0 ? static_cast<int>(rc) : failCount(rc);
    }

    void discardInput() override
    {
        if (m_open)
            sp_flush(m_port, SP_BUF_INPUT);
    }

    QString lastError() const override { return t_lastError; }

private:
    // A vanished device makes sp_wait return at once with nothing to read; without this check the
    // reader would spin instead of reporting the loss.
    bool hungUp() const
    {
#ifdef Q_OS_UNIX
        int fd = -1;
        if (sp_get_port_handle(m_port, &fd) != SP_OK || fd < 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        // The zero time-out polls without blocking. Readable data alone is not a hang-up; only
        // POLLERR, POLLHUP or POLLNVAL count.
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL));
#else
        return false;
#endif
    }

    // Records the text for lastError() and, when a pointer is given, for the caller. It returns
    // false so that callers can return it directly.
    static bool fail(QString *error, sp_return rc)
    {
        t_lastError = errorText(rc);
        if (error)
            *error = t_lastError;
        return false;
    }

    QString m_name;
    // Set by the first successful lookup and freed only in the destructor.
    sp_port *m_port = nullptr;
    // Non-null only while m_open is true.
    sp_event_set *m_events = nullptr;
    bool m_open = false;
    // Describes the last open() only; a successful open clears it.
    bool m_openDeniedAccess = false;
    // Atomic because interruptWait() may run on any thread while the reader polls the flag.
    std::atomic<bool> m_interrupt{false};
};

} // namespace

// Gives an empty list when the library cannot enumerate ports. Entries without a name are skipped,
// and the library's list is freed before returning.
QStringList libSerialPortNames()
{
    QStringList names;
    sp_port **ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK)
        return names;
    for (sp_port **p = ports; p && *p; ++p) {
        if (const char *name = sp_get_port_name(*p))
            names << QFile::decodeName(name);
    }
    sp_free_port_list(ports);
    return names;
}

std::unique_ptr<SerialPort> createLibSerialPort(const QString &name)
{
    // The port is created closed; callers open() and configure() it.
    return std::make_unique<LibSerialPort>(name);
}

} // namespace rv

// A terminal device opened with termios: the pseudo-terminals of the simulator and of socat, which
// libserialport neither lists nor opens. Raw mode, 921600 8N1 (or the settings asked for), no
// flow control, non-blocking.
#include "transport/serial_port_driver.h"

#include <QFile>
#include <QtGlobal>

#ifdef Q_OS_UNIX

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace rv {

namespace {

// lastError() answers for the calling thread: the reader and the event loop fail independently.
thread_local QString t_lastError;

// The errno text, decoded from the local 8-bit encoding.
QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The termios constant of a standard rate.
std::optional<speed_t> speedOf(int baud)
{
    // Only these standard rates are accepted. Any other, such as 250000, makes configure() fail
    // rather than pick a nearby rate.
    static constexpr std::pair<int, speed_t> kSpeeds[] = {
        {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
        {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto &[rate, speed] : kSpeeds) {
        if (rate == baud)
            return speed;
    }
    return std::nullopt;
}

class PosixSerialPort final : public SerialPort
{
public:
    // If the pipe cannot be made, both ends stay -1 and a wait ends only on input, error or
    // time-out.
    explicit PosixSerialPort(QString path) : m_path(std::move(path))
    {
        // The self-pipe lets interruptWait() wake a reader sitting in poll() at once.
        if (::pipe2(m_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
            m_wakePipe[0] = m_wakePipe[1] = -1;
    }

    ~PosixSerialPort() override
    {
        // Closes the device first, then whichever pipe ends exist.
        close();
        for (int fd : m_wakePipe) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    QString name() const override { return m_path; }
    bool openDeniedAccess() const override { return m_openDeniedAccess; }

    bool open(QString *error) override
    {
        // Already open: succeeds without reopening.
        if (m_fd >= 0)
            return true;
        int fd;
        do {
            // O_NONBLOCK makes reads and writes return at once, and O_NOCTTY keeps the device from
            // becoming the process's controlling terminal. An open interrupted by a signal is
            // retried.
            fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        // Evaluated on every open, so a success clears an earlier denial. errno is read before any
        // other call can change it.
        m_openDeniedAccess = fd < 0 && (errno == EACCES || errno == EPERM);
        if (fd < 0)
            return fail(error, errnoText(errno));
        // A regular file or other non-terminal is refused, since configure() needs termios.
        if (!::isatty(fd)) {
            ::close(fd);
            return fail(error, QStringLiteral("not a terminal device"));
        }
        m_fd = fd;
        return true;
    }

    bool configure(const SerialSettings &settings, QString *error) override
    {
        if (m_fd < 0)
            return fail(error, QStringLiteral("port not open"));
        const auto speed = speedOf(settings.baud);
        if (!speed)
            return fail(error, QStringLiteral("unsupported baud rate %1").arg(settings.baud));
        termios tio{};
        if (::tcgetattr(m_fd, &tio) != 0)
            return fail(error, errnoText(errno));
        ::cfmakeraw(&tio);
        // cfmakeraw has turned off line editing, echo and byte translation. This mask clears size,
        // parity, two stop bits and hardware flow control, so only the lines below set them.
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
        // CLOCAL ignores the modem control lines and CREAD enables the receiver.
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        if (settings.parity == SerialParity::Even)
            tio.c_cflag |= PARENB; // even: PARODD stays clear; a byte with a parity error reads as is
        // With software flow control off, XON and XOFF bytes in the data pass through as data.
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        // VMIN 0 and VTIME 0 make read() return at once with whatever is there; waiting is left to
        // poll() in waitReadable().
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0)
            return fail(error, errnoText(errno));
        // TCSANOW applies the settings at once, even to a port being read.
        if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
            return fail(error, errnoText(errno));
        return true;
    }

    bool isOpen() const override { return m_fd >= 0; }

    void close() override
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    bool drain() override
    {
        if (m_fd < 0)
            return fail(nullptr, QStringLiteral("port not open"));
        int rc;
        do {
            // tcdrain blocks until all written output has been sent; a call interrupted by a
            // signal is retried.
            rc = ::tcdrain(m_fd);
        } while (rc != 0 && errno == EINTR);
        return rc == 0 || fail(nullptr, errnoText(errno));
    }

    int writeNonBlocking(const char *data, int length) override
    {
        if (m_fd < 0)
            return failCount(QStringLiteral("port not open"));
        ssize_t n;
        do {
            n = ::write(m_fd, data, static_cast<size_t>(length));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : failCount(errnoText(errno));
        return static_cast<int>(n);
    }

    int waitReadable(int timeoutMs) override
    {
        // The pipe's read end is polled beside the device; without a pipe only the device is
        // polled.
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        const nfds_t count = m_wakePipe[0] >= 0 ? 2 : 1;
        int rc;
        do {
            rc = ::poll(fds, count, timeoutMs);
        } while (rc < 0 && errno == EINTR);
        if (rc < 0)
            return failCount(errnoText(errno));
        // A wake-up wins over input in the same poll. The pipe is read until empty, so bytes from
        // several interrupts cancel only this wait.
        if (count == 2 && (fds[1].revents & POLLIN)) {
            char sink[16];
            while (::read(m_wakePipe[0], sink, sizeof sink) > 0) {
            }
            return 0;
        }
        if (rc == 0)
            return 0;
        const short bad = fds[0].revents & (POLLERR | POLLHUP | POLLNVAL);
        if (bad) {
            // Bytes that arrived before the other end went away are still delivered first.
            int waiting = 0;
            // FIONREAD is skipped after POLLNVAL, because the descriptor is then unusable.
            if (!(fds[0].revents & POLLNVAL) && ::ioctl(m_fd, FIONREAD, &waiting) == 0 && waiting > 0)
                return 1;
            if (bad & POLLNVAL)
                return failCount(QStringLiteral("Invalid file descriptor"));
            if (bad & POLLHUP)
                return failCount(QStringLiteral("The device hung up"));
            // POLLERR without a hang-up gets the generic I/O error text.
            return failCount(errnoText(EIO));
        }
        // Plain POLLIN: input is ready.
        return 1;
    }

    void interruptWait() override
    {
        // The write end is non-blocking, so a full pipe drops the byte; the bytes already in it
        // wake the waiter anyway.
        if (m_wakePipe[1] >= 0) {
            const char b = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &b, 1);
        }
    }

    int bytesWaiting() override
    {
        if (m_fd < 0)
            return failCount(QStringLiteral("port not open"));
        int waiting = 0;
        // FIONREAD gives the number of received bytes not yet read.
        if (::ioctl(m_fd, FIONREAD, &waiting) != 0)
            return failCount(errnoText(errno));
        return waiting;
    }

    int readNonBlocking(char *data, int maxLength) override
    {
        if (m_fd < 0)
            return failCount(QStringLiteral("port not open"));
        ssize_t n;
        do {
            n = ::read(m_fd, data, static_cast<size_t>(maxLength));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : failCount(errnoText(errno));
        return static_cast<int>(n);
    }

    void discardInput() override
    {
        if (m_fd >= 0)
            ::tcflush(m_fd, TCIFLUSH);
    }

    QString lastError() const override { return t_lastError; }

private:
    // Records the text for lastError() and, when asked, for the caller. It returns false so that
    // callers can return it directly.
    static bool fail(QString *error, const QString &text)
    {
        t_lastError = text;
        if (error)
            *error = text;
        return false;
    }

    // The count-returning form: it records the text and yields -1.
    static int failCount(const QString &text)
    {
        t_lastError = text;
        return -1;
    }

    QString m_path;
    int m_fd = -1;
    bool m_openDeniedAccess = false;
    // Index 0 is the read end that waitReadable() polls; index 1 is the write end that
    // interruptWait() writes to. Both are -1 when pipe2 failed.
    int m_wakePipe[2] = {-1, -1};
};

} // namespace

std::unique_ptr<SerialPort> createPosixSerialPort(const QString &path)
{
    return std::make_unique<PosixSerialPort>(path);
}

// Relative paths are rejected before stat(). stat() follows symbolic links, and any character
// device passes, not only terminals; open() later refuses non-terminals.
bool isTerminalDevicePath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace rv

#else // no POSIX terminals

namespace rv {

// Returning null makes SystemSerialPortDriver fall back to libserialport for every name.
std::unique_ptr<SerialPort> createPosixSerialPort(const QString &)
{
    return nullptr;
}

// On this platform no path counts as a terminal device.
bool isTerminalDevicePath(const QString &)
{
    return false;
}

} // namespace rv

#endif

#include "pty_front_end.h"

#include "packet_egress.h"
#include "trace.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace rv::sim {

namespace {

const QString kLink = QStringLiteral("pty");

// Output nobody reads piles up here; past this much the newest answers are dropped.
constexpr qsizetype kMaxPendingBytes = 64 * 1024;
constexpr int kRetryAfterErrorMs = 100;

QString systemError(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Raw mode on the line: no echo, no CR/LF translation, no signals, byte-at-a-time reads.
bool makeRaw(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B921600);
    ::cfsetospeed(&tio, B921600);
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace

PtyFrontEnd::PtyFrontEnd(SimMotor &motor, const BoardFaults &faults, PacketEgress &egress)
    : m_board(motor, faults), m_egress(egress)
{
    if (m_egress.tracing())
        m_board.setInboundObserver([](const HostPacket &packet) { traceHostPacket(kLink, packet); });
    m_board.setDataLogSink([this](const QByteArray &packet) {
        m_egress.send(kLink, packet, [this](const QByteArray &wire) { write(wire); });
    });
    m_board.dataLog().setSilenceHandler([this] { discardUnread(); });
}

PtyFrontEnd::~PtyFrontEnd()
{
    removeLink();
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

bool PtyFrontEnd::open(QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return fail(systemError("posix_openpt"));
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail(systemError("grantpt/unlockpt"));
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        return fail(systemError("ptsname_r"));
    m_slavePath = QString::fromLocal8Bit(name);

    // Holding the slave open ourselves means a host closing and reopening the port never leaves
    // the master without a peer (which would turn every read into EIO/hang-up).
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slave < 0)
        return fail(systemError("open slave"));
    if (!makeRaw(m_slave))
        return fail(systemError("tcsetattr"));
    const int flags = ::fcntl(m_master, F_GETFL);
    if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(systemError("fcntl"));

    m_readNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, [this] { readMaster(); });
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, [this] { flushPending(); });
    return true;
}

bool PtyFrontEnd::placeLink(const QString &path, QString *error)
{
    const QFileInfo existing(path);
    if (existing.isSymLink()) {
        if (!QFile::remove(path)) {
            if (error)
                *error = QStringLiteral("cannot replace the link ") + path;
            return false;
        }
    } else if (existing.exists()) {
        if (error)
            *error = path + QStringLiteral(" exists and is not a symbolic link");
        return false;
    }
    if (::symlink(m_slavePath.toLocal8Bit().constData(), path.toLocal8Bit().constData()) != 0) {
        if (error)
            *error = systemError("symlink");
        return false;
    }
    m_link = path;
    return true;
}

void PtyFrontEnd::removeLink()
{
    if (m_link.isEmpty())
        return;
    // Only our own link: someone may have replaced it meanwhile.
    const QFileInfo link(m_link);
    if (link.isSymLink() && link.symLinkTarget() == m_slavePath)
        QFile::remove(m_link);
    m_link.clear();
}

void PtyFrontEnd::readMaster()
{
    QByteArray received;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // No peer at the moment: look again a little later rather than spin on the error.
            m_readNotifier->setEnabled(false);
            QTimer::singleShot(kRetryAfterErrorMs, m_readNotifier.get(), [this] { m_readNotifier->setEnabled(true); });
        }
        break;
    }
    if (received.isEmpty())
        return;
    if (m_egress.silentNow()) {
        if (m_egress.tracing())
            traceLine(kLink, QStringLiteral("in ignored (silent)"), received);
        return;
    }
    for (const QByteArray &packet : m_board.receive(received, m_egress.nowMs()))
        m_egress.send(kLink, packet, [this](const QByteArray &wire) { write(wire); });
}

void PtyFrontEnd::discardUnread()
{
    // A host that went away leaves the line full of data-log bytes; the next one to open the
    // port would start by reading the middle of an old packet.
    m_pending.clear();
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    if (m_slave >= 0)
        ::tcflush(m_slave, TCIFLUSH);
}

void PtyFrontEnd::write(const QByteArray &bytes)
{
    if (m_pending.size() + bytes.size() > kMaxPendingBytes) {
        if (m_egress.tracing())
            traceLine(kLink, QStringLiteral("out dropped (nobody reading)"), bytes);
        return;
    }
    m_pending.append(bytes);
    flushPending();
}

void PtyFrontEnd::flushPending()
{
    while (!m_pending.isEmpty()) {
        const ssize_t n = ::write(m_master, m_pending.constData(), static_cast<size_t>(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            m_pending.clear(); // the line is gone; waiting for it to drain would spin
        break;
    }
    m_writeNotifier->setEnabled(!m_pending.isEmpty());
}

} // namespace rv::sim

#pragma once

// A driver board played by the test: just enough ASPEP to bring the link up and to hear user
// command 177, then the simulated bootloader until its restart command; behind a UDP bridge
// socket or a pseudo-terminal.
#include "bootloader.h"
#include "firmware/firmware_test_support.h"
#include "protocol/aspep_codec.h"

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSocketNotifier>
#include <QUdpSocket>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace rv::test {

// The board's behaviour, independent of the link: ASPEP until user command 177, then the
// bootloader until its restart command.
class BoardLogic
{
public:
    explicit BoardLogic(sim::BootloaderOptions options = {}, bool startInBootloader = false)
        : bootloader(options), inBootloader(startInBootloader)
    {
        bootloader.setStartHandler([this] {
            inBootloader = false;
            ++restarts;
        });
    }

    std::vector<QByteArray> receive(const QByteArray &chunk)
    {
        std::vector<QByteArray> out;
        QByteArray rest = chunk;
        if (!inBootloader) {
            m_aspep += chunk;
            rest.clear();
            runAspep(out);
            if (inBootloader) {
                rest = m_aspep; // whatever followed the request already belongs to the bootloader
                m_aspep.clear();
            }
        }
        if (inBootloader && !rest.isEmpty()) {
            bootloaderInput << rest;
            if (beforeBootloader)
                beforeBootloader(rest);
            const bool wasSynced = bootloader.synced();
            const std::vector<QByteArray> replies = bootloader.receive(rest);
            // A line that picks up a stray byte as the chip answers its first sync.
            if (strayBeforeFirstSyncAck && !wasSynced && bootloader.synced())
                out.push_back(QByteArray(1, '\0'));
            for (const QByteArray &reply : replies)
                out.push_back(reply);
        }
        return out;
    }

    sim::Bootloader bootloader;
    bool inBootloader = false;
    int entered = 0;
    int restarts = 0;
    int beacons = 0;
    int pings = 0;
    QList<QByteArray> bootloaderInput; // chunks received while in the bootloader
    // Runs with every chunk before the bootloader sees it.
    std::function<void(const QByteArray &chunk)> beforeBootloader;
    bool strayBeforeFirstSyncAck = false;

private:
    void runAspep(std::vector<QByteArray> &out)
    {
        while (m_aspep.size() >= 4 && !inBootloader) {
            const std::uint32_t header = aspep::readHeader(m_aspep.constData());
            const int type = aspep::packetType(header);
            if (type == aspep::kData) {
                const int length = aspep::payloadLength(header);
                if (m_aspep.size() < 4 + length)
                    return;
                const QByteArray payload = m_aspep.mid(4, length);
                m_aspep.remove(0, 4 + length);
                if (payload == bytes({0x01, 0x01, 0xB1})) {
                    out.push_back(aspep::framePayload(aspep::kResponse, bytes({0x00, 0x01, 0x01})));
                    inBootloader = true;
                    bootloader.enter();
                    ++entered;
                }
                continue;
            }
            m_aspep.remove(0, 4);
            if (type == aspep::kBeacon) {
                ++beacons;
                out.push_back(aspep::headerBytes(aspep::encodeBeacon(2, 0, 7, 13, 32)));
            } else if (type == aspep::kPing) {
                ++pings;
                out.push_back(aspep::headerBytes(aspep::withHeaderCrc(0x6)));
            }
        }
    }

    QByteArray m_aspep;
};

// The board behind its network bridge, on a loopback address and port of its own (not the
// default 127.0.0.2:4001, which a simulator or another test run may be using at the same time);
// it answers whoever sent the datagram, every answer its own datagram.
class UdpBoard
{
public:
    static inline const QHostAddress kAddress = QHostAddress(QStringLiteral("127.0.0.62"));

    explicit UdpBoard(sim::BootloaderOptions options = {}) : logic(options)
    {
        bound = socket.bind(kAddress, 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] { read(); });
    }
    quint16 port() const { return socket.localPort(); }

    BoardLogic logic;
    QUdpSocket socket;
    bool bound = false;

private:
    void read()
    {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram();
            for (const QByteArray &reply : logic.receive(datagram.data()))
                socket.writeDatagram(reply, datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
        }
    }
};

// The board behind a serial cable: the test holds a pseudo-terminal's master (and keeps the
// slave open too, so the master never sees a hang-up while the host reopens the port); the host
// opens the slave path. Every answer is its own write.
class PtyBoard
{
public:
    explicit PtyBoard(sim::BootloaderOptions options = {}, bool startInBootloader = false)
        : logic(options, startInBootloader)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        slavePath = QString::fromLocal8Bit(::ptsname(m_master));
        m_slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_slave < 0)
            return;
        // Raw at once: with the default echo on, our own answers would come back to us.
        termios t{};
        ::tcgetattr(m_slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_slave, TCSANOW, &t);
        m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { read(); });
    }
    ~PtyBoard()
    {
        m_notifier.reset();
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    PtyBoard(const PtyBoard &) = delete;
    PtyBoard &operator=(const PtyBoard &) = delete;

    bool ok() const { return m_notifier != nullptr; }

    BoardLogic logic;
    QString slavePath;

private:
    void read()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (const QByteArray &reply : logic.receive(QByteArray(buffer, n)))
                write(reply);
        }
    }
    void write(const QByteArray &data)
    {
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(m_master, data.constData() + done, static_cast<size_t>(data.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }

    int m_master = -1;
    int m_slave = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace rv::test

#pragma once

// Helpers for the protocol tests: byte lists, a log recorder, a UDP "motor" at the bridge address
// and a pseudo-terminal whose far end plays the motor on a serial port.
#include "support/bytes.h"
#include "support/log_capture.h"
#include "logging/debuglogger.h"
#include "protocol/aspep_codec.h"
#include "support/wait.h"

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QStringList>
#include <QUdpSocket>

#include <initializer_list>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace rv::test {

// A response packet (type 0xA) or data packet (type 0x9) as the motor sends it.
inline QByteArray response(const QByteArray &payload)
{
    return aspep::framePayload(aspep::kResponse, payload);
}
inline QByteArray dataPacket(const QByteArray &payload)
{
    return aspep::framePayload(aspep::kData, payload);
}
inline QByteArray motorPing()
{
    return aspep::headerBytes(aspep::withHeaderCrc(0x6));
}
// The motor's BEACON; TXS 13 lets the 419-byte parameter reply through.
inline QByteArray motorBeacon(int txs = 13)
{
    return aspep::headerBytes(aspep::encodeBeacon(2, 0, 7, txs, 32));
}
inline QByteArray nack(int code)
{
    return aspep::headerBytes(aspep::withHeaderCrc(0xF | (static_cast<std::uint32_t>(code) << 8)));
}
inline QByteArray badHeader()
{
    QByteArray h = motorPing();
    h[3] = static_cast<char>(h[3] ^ 0x10); // one CRC bit flipped
    return h;
}

// The motor behind its network bridge: bound at 127.0.0.2:4001, answering to 127.0.0.1:4001,
// where the engine's socket (0.0.0.0:4001) receives. Needs the udp4001 resource lock.
class UdpMotor
{
public:
    UdpMotor()
    {
        bound = socket.bind(QHostAddress(QStringLiteral("127.0.0.2")), 4001,
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    }
    void send(const QByteArray &datagram)
    {
        socket.writeDatagram(datagram, QHostAddress(QStringLiteral("127.0.0.1")), 4001);
    }
    // Every datagram received so far.
    QList<QByteArray> received()
    {
        while (socket.hasPendingDatagrams())
            m_received << socket.receiveDatagram().data();
        return m_received;
    }
    void clear()
    {
        received();
        m_received.clear();
    }
    bool waitFor(const QByteArray &datagram, int timeoutMs = 10000)
    {
        return waitUntil([&] { return received().contains(datagram); }, timeoutMs);
    }

    QUdpSocket socket;
    bool bound = false;

private:
    QList<QByteArray> m_received;
};

// A pseudo-terminal: the engine opens the slave path as its serial port, the test is the motor
// on the master side.
class Pty
{
public:
    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        slavePath = QString::fromLocal8Bit(::ptsname(master));
        termios t{};
        ::tcgetattr(master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool ok() const { return master >= 0 && !slavePath.isEmpty(); }
    void write(const QByteArray &data) { (void)!::write(master, data.constData(), static_cast<size_t>(data.size())); }
    // Bytes the host wrote so far (all of them, accumulated).
    QByteArray readAll()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            m_in.append(buf, static_cast<qsizetype>(n));
        }
        return m_in;
    }
    bool waitFor(const QByteArray &data, int timeoutMs = 10000)
    {
        return waitUntil([&] { return readAll().contains(data); }, timeoutMs);
    }

    int master = -1;
    QString slavePath;

private:
    QByteArray m_in;
};

} // namespace rv::test

// The board over real links: a UDP socket pair on loopback and the real program on a
// pseudo-terminal.
#include "packet_egress.h"
#include "sim_options.h"
#include "sim_test_support.h"
#include "support/wait.h"
#include "udp_front_end.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace rv::sim;
using namespace rv::sim::test;

namespace {

const QByteArray kGetBusVoltage = bytes({0x11, 0x20, 0x91, 0x05});

// Reads from a serial-like fd until `count` bytes came or the deadline passed.
QByteArray readBytes(int fd, qsizetype count, int timeoutMs = 10000)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (out.size() < count && !deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, n);
    }
    return out;
}

// Opens the host end of the line the way a serial driver would: raw, no controlling tty.
int openHostSide(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return fd;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    return ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

} // namespace

TEST(SimFrontEnds, udpAnswersTheSenderOnePacketPerDatagram)
{
    const ParsedCommandLine parsed = parseCommandLine(
        {QStringLiteral("sim"), QStringLiteral("--bind"), QStringLiteral("127.0.0.5:4101")});
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run);
    PacketEgress egress(parsed.options.link, 1, false);
    SimMotor motor;
    UdpFrontEnd sim(motor, parsed.options.board, egress);
    QString error;
    ASSERT_TRUE(sim.listen(parsed.options.bindAddress, parsed.options.bindPort, &error)) << error.toStdString();
    EXPECT_EQ(sim.endpointText(), QStringLiteral("127.0.0.5:4101"));

    QUdpSocket host;
    ASSERT_TRUE(host.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QList<QNetworkDatagram> received;
    QObject::connect(&host, &QUdpSocket::readyRead, [&] {
        while (host.hasPendingDatagrams())
            received.append(host.receiveDatagram());
    });

    host.writeDatagram(rv::aspep::hostBeacon(), parsed.options.bindAddress, parsed.options.bindPort);
    ASSERT_TRUE(rv::test::waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].data(), SimBoard::beaconPacket());
    EXPECT_EQ(received[0].senderAddress(), QHostAddress(QStringLiteral("127.0.0.5")));
    EXPECT_EQ(received[0].senderPort(), 4101);

    // A PING and a request in one datagram come back as two datagrams.
    host.writeDatagram(rv::aspep::hostPing() + rv::aspep::framePayload(rv::aspep::kData, kGetBusVoltage),
                       parsed.options.bindAddress, parsed.options.bindPort);
    ASSERT_TRUE(rv::test::waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received[1].data(), SimBoard::pingPacket());
    EXPECT_EQ(received[2].data(),
              rv::aspep::framePayload(rv::aspep::kResponse, bytes({0xF0, 0x00, 0x00}) + kGetBusVoltage.left(2)));
}

TEST(SimFrontEnds, programServesAPseudoTerminalThroughItsLinkAcrossReopens)
{
    const QString program = QStringLiteral(RV_BINARY_DIR "/sim/rotavisor-motor-sim");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("motor"));

    QProcess sim;
    sim.setProgram(program);
    sim.setArguments({QStringLiteral("--no-udp"), QStringLiteral("--pty"), QStringLiteral("--pty-link"), link});
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    ASSERT_TRUE(sim.waitForStarted());
    QByteArray out;
    ASSERT_TRUE(rv::test::waitUntil([&] {
        out += sim.readAllStandardOutput();
        return out.contains('\n');
    })) << out.toStdString();
    ASSERT_TRUE(out.startsWith("pty: /dev/pts/")) << out.toStdString();
    const QString slave = QString::fromLocal8Bit(out.mid(5).trimmed());
    ASSERT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), slave);

    // Twice: a host that closes the port and opens it again finds the board still answering.
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        const int fd = openHostSide(link);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(writeAll(fd, rv::aspep::hostBeacon()));
        EXPECT_EQ(readBytes(fd, 4), SimBoard::beaconPacket());
        const QByteArray expected = SimBoard::pingPacket()
                                  + rv::aspep::framePayload(rv::aspep::kResponse, bytes({0xF0, 0x00, 0x00, 0x11, 0x20}));
        ASSERT_TRUE(writeAll(fd, rv::aspep::hostPing() + rv::aspep::framePayload(rv::aspep::kData, kGetBusVoltage)));
        EXPECT_EQ(readBytes(fd, expected.size()), expected);
        ::close(fd);
    }

    sim.terminate(); // SIGTERM: a clean exit that takes its link along
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

// The board over real links: a UDP socket pair on loopback and the real program on a
// pseudo-terminal.
#include "board_registers.h"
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

#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace rv::sim;
using namespace rv::sim::test;

namespace {

// A request whose response payload the tests expect to be 0xF0, 0x00, 0x00 followed by the
// request's first two bytes.
const QByteArray kGetBusVoltage = bytes({0x11, 0x20, 0x91, 0x05});

// Reads from a serial-like fd until `count` bytes came or the deadline passed.
QByteArray readBytes(int fd, qsizetype count, int timeoutMs = 10000)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (out.size() < count && !deadline.hasExpired()) {
        // The result may be shorter than count if the deadline passes first. Callers catch that by
        // comparing with the expected bytes.
        pollfd p{fd, POLLIN, 0};
        // The timeout is at least 1 ms, because a zero timeout returns at once and would spin as
        // the deadline runs out. Timeouts and poll errors simply loop until the deadline.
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
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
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
    // True only when one write call takes every byte; a short write counts as failure.
    return ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

// Cuts a byte stream from the board into whole ASPEP packets (header-only types are 4 bytes,
// data and response packets carry their payload).
struct PacketReader
{
    // Holds the bytes of a packet that is not yet complete between calls to feed.
    QByteArray buffer;
    std::vector<QByteArray> packets;

    void feed(const QByteArray &chunk)
    {
        buffer += chunk;
        while (buffer.size() >= 4) {
            const std::uint32_t header = rv::aspep::readHeader(buffer.constData());
            const int type = rv::aspep::packetType(header);
            // The size is the 4-byte header plus, for data and response packets, the payload
            // length from the header. A data packet with a four-byte payload is 8 bytes.
            const qsizetype size = 4 + (type == rv::aspep::kData || type == rv::aspep::kResponse ? rv::aspep::payloadLength(header) : 0);
            // An incomplete packet stays in the buffer until a later chunk completes it.
            if (buffer.size() < size)
                return;
            packets.push_back(buffer.left(size));
            buffer.remove(0, size);
        }
    }
};

// Reads from `fd` until `done` holds or the deadline passes.
bool readPacketsUntil(int fd, PacketReader &reader, const std::function<bool()> &done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    // done is tested before each read, so a condition that already holds returns true without
    // waiting.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        pollfd p{fd, POLLIN, 0};
        // A 50 ms poll keeps the deadline checked even when nothing arrives.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            reader.feed(QByteArray(buffer, n));
    }
    return true;
}

QByteArray setRawRequest(int id, const QByteArray &block)
{
    // The register id goes low byte first, then the block length as little-endian 16 bits. Id
    // 0x1234 becomes 0x34, 0x12.
    return bytes({0x09, 0x10, id & 0xFF, id >> 8}) + le16(static_cast<std::uint16_t>(block.size())) + block;
}

} // namespace

TEST(SimFrontEnds, udpAnswersTheSenderOnePacketPerDatagram)
{
    // The same parsing the program uses, so the bind address and port come from a --bind argument.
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
    // Port 0 lets the system pick a free port for the host.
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
    // Three in all: the BEACON answer plus one datagram per answered packet.
    ASSERT_TRUE(rv::test::waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received[1].data(), SimBoard::pingPacket());
    EXPECT_EQ(received[2].data(),
              rv::aspep::framePayload(rv::aspep::kResponse, bytes({0xF0, 0x00, 0x00}) + kGetBusVoltage.left(2)));
}

TEST(SimFrontEnds, programServesAPseudoTerminalThroughItsLinkAcrossReopens)
{
    // RV_BINARY_DIR points at the built program, which must be executable for the test to run.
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
    // The program's first stdout line names the pseudo-terminal, so output is gathered until a
    // newline arrives.
    ASSERT_TRUE(rv::test::waitUntil([&] {
        out += sim.readAllStandardOutput();
        return out.contains('\n');
    })) << out.toStdString();
    ASSERT_TRUE(out.startsWith("pty: /dev/pts/")) << out.toStdString();
    // Skips the five characters of "pty: ", leaving the slave device path.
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
        // The PING answer followed by the response to kGetBusVoltage, read back as one byte stream
        // since a serial line has no datagram boundaries.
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
    // Exit code 0 and the symlink removed show the program ended cleanly on SIGTERM.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST(SimFrontEnds, udpSendsEachDataLogPacketAsOneDatagramToTheHostHeardLast)
{
    const QHostAddress board(QStringLiteral("127.0.0.6"));
    // Port 0 lets the system choose, and the chosen port is read back from the text after the last
    // colon of endpointText.
    PacketEgress egress({}, 1, false);
    SimMotor motor;
    UdpFrontEnd sim(motor, {}, egress);
    QString error;
    ASSERT_TRUE(sim.listen(board, 0, &error)) << error.toStdString();
    const auto port = static_cast<quint16>(sim.endpointText().section(QLatin1Char(':'), -1).toUInt());
    ASSERT_NE(port, 0);

    struct Host
    {
        QUdpSocket socket;
        QList<QByteArray> received;
    };
    Host first, second;
    for (Host *host : {&first, &second}) {
        ASSERT_TRUE(host->socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QObject::connect(&host->socket, &QUdpSocket::readyRead, [host] {
            while (host->socket.hasPendingDatagrams())
                host->received.append(host->socket.receiveDatagram().data());
        });
    }
    // Counts only datagrams that decode as nine-signal data-log packets, so configuration answers
    // and PING answers are not counted.
    auto dataLogPackets = [](const Host &host) {
        int count = 0;
        for (const QByteArray &datagram : host.received)
            count += decodeDataLogPacket(datagram, kNine16.size(), kNine32.size()).has_value();
        return count;
    };

    const QByteArray config = rv::aspep::framePayload(rv::aspep::kData, setRawRequest(reg::kDataLogConfig, dataLogBlock(kNine16, kNine32, 2)));
    first.socket.writeDatagram(config, board, port);
    ASSERT_TRUE(rv::test::waitUntil([&] { return first.received.size() == 1; }));
    // Offset 4 is the first payload byte after the 4-byte header, which is the status of the set
    // request.
    EXPECT_EQ(first.received[0].mid(4, 1), bytes({0})) << "configuration accepted";

    // 32 ms at the default rate makes two packets.
    motor.advance(motor.timeMs() + 32);
    ASSERT_TRUE(rv::test::waitUntil([&] { return dataLogPackets(first) == 2; }));

    // Whoever the board heard last gets the stream.
    second.socket.writeDatagram(rv::aspep::hostPing(), board, port);
    ASSERT_TRUE(rv::test::waitUntil([&] { return second.received.size() == 1; }));
    motor.advance(motor.timeMs() + 32);
    ASSERT_TRUE(rv::test::waitUntil([&] { return dataLogPackets(second) == 2; }));
    rv::test::drainEvents();
    // The first host keeps its configuration answer and its two packets (3 datagrams). The second
    // has its PING answer and two packets.
    EXPECT_EQ(dataLogPackets(first), 2);
    EXPECT_EQ(first.received.size(), 3);
    EXPECT_EQ(second.received.size(), 3);
}

TEST(SimFrontEnds, programPowersUpFaultedAndStreamsAtItsDataLogRateOverAPseudoTerminal)
{
    const QString program = QStringLiteral(RV_BINARY_DIR "/sim/rotavisor-motor-sim");
    QProcess sim;
    sim.setProgram(program);
    // The program powers up with fault bits 0x10 and logs at 2000 samples per second.
    sim.setArguments({QStringLiteral("--no-udp"), QStringLiteral("--pty"), QStringLiteral("--fault"),
                      QStringLiteral("0x10"), QStringLiteral("--datalog-hz"), QStringLiteral("2000")});
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    ASSERT_TRUE(sim.waitForStarted());
    QByteArray out;
    ASSERT_TRUE(rv::test::waitUntil([&] {
        out += sim.readAllStandardOutput();
        return out.contains('\n');
    })) << out.toStdString();
    ASSERT_TRUE(out.startsWith("pty: ")) << out.toStdString();
    const int fd = openHostSide(QString::fromLocal8Bit(out.mid(5).trimmed()));
    ASSERT_GE(fd, 0);

    PacketReader reader;
    // Sends one MCP request as a data packet and returns the payload of the next packet the board
    // sends. On a failed write or a timeout it returns an empty array, which then fails the
    // comparison.
    auto exchange = [&](const QByteArray &mcp) -> QByteArray {
        const std::size_t before = reader.packets.size();
        if (!writeAll(fd, rv::aspep::framePayload(rv::aspep::kData, mcp)))
            return {};
        if (!readPacketsUntil(fd, reader, [&] { return reader.packets.size() > before; }))
            return {};
        return reader.packets[before].mid(4);
    };
    // State and fault bits, then the fault acknowledged.
    EXPECT_EQ(exchange(bytes({0x11, 0x00, 73, 0, 25, 0})), bytes({10, 0x10, 0, 0, 0, 0, 0x11, 0x00}));
    // After the acknowledge request, the same state read returns zeros, so the fault bits were
    // cleared.
    EXPECT_EQ(exchange(bytes({0x39, 0x00})), bytes({0, 0x39, 0x00}));
    EXPECT_EQ(exchange(bytes({0x11, 0x00, 73, 0, 25, 0})), bytes({0, 0, 0, 0, 0, 0, 0x11, 0x00}));

    // The configuration is accepted (status 0) with trailer 7. The packets that follow are the
    // data log.
    EXPECT_EQ(exchange(setRawRequest(reg::kDataLogConfig, dataLogBlock(kNine16, kNine32, 7))), bytes({0, 0x09, 0x10}));
    const std::size_t first = reader.packets.size();
    // Waits for five data-log packets after the configuration's answer.
    ASSERT_TRUE(readPacketsUntil(fd, reader, [&] { return reader.packets.size() >= first + 5; }));
    for (std::size_t i = 0; i < 5; ++i) {
        const auto packet = decodeDataLogPacket(reader.packets[first + i], kNine16.size(), kNine32.size());
        ASSERT_TRUE(packet) << i;
        EXPECT_EQ(packet->timestamp, i * 16 * 500) << "2000 samples/s: 500 µs apart";
        EXPECT_EQ(packet->trailer, 7);
    }
    ::close(fd);
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 0);
}

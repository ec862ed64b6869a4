// SocketTransport over real loopback UDP. Each test binds the transport on 127.0.0.1 and a stand-in
// bridge on 127.0.0.3, both on free ports, so tests run in parallel without a lock.
#include "transport/transport_test_support.h"

#include "common/clock.h"
#include "common/preferences.h"
#include "transport/socket_transport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <optional>

using namespace rv;
using rv::test::drainEvents;
using rv::test::waitUntil;

namespace {

// Transport address; the bridge and the stranger use other loopback addresses, so a datagram's
// source address alone tells them apart.
const QHostAddress kHost(QStringLiteral("127.0.0.1"));
const QHostAddress kBridge(QStringLiteral("127.0.0.3"));
const QHostAddress kStranger(QStringLiteral("127.0.0.4"));

class SocketTransportTest : public ::testing::Test
{
protected:
    // The bridge binds port 0 so the system picks a free one, and that port is passed to the
    // transport; both endpoints are set before any connect, and the clock is advanced so the first
    // send is not spaced.
    void SetUp() override
    {
        ASSERT_TRUE(bridge.bind(kBridge, 0));
        prefs.setString(QStringLiteral("bridgeAddress"), kBridge.toString());
        transport = std::make_unique<SocketTransport>(DwLocalizations(true), prefs, clock);
        transport->setLocalEndpoint(kHost, 0);
        transport->setBridgePort(bridge.localPort());
        clock.advanceMs(1000);
    }

    // Connects and waits for the bind.
    bool connectAndBind()
    {
        std::optional<bool> result;
        transport->connect([this](const QByteArray &c, bool isSerial) {
            received << c;
            EXPECT_FALSE(isSerial);
        }, [&](bool ok, const QString &) { result = ok; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(false) && waitUntil([&] { return transport->connected(); });
    }

    // Datagrams the bridge has received, waiting for `count` of them.
    QList<QByteArray> bridgeReceives(int count)
    {
        waitUntil([&] {
            while (bridge.hasPendingDatagrams()) {
                const QNetworkDatagram d = bridge.receiveDatagram();
                atBridge << d.data();
                bridgeSenders << d.senderPort();
            }
            return atBridge.size() >= count;
        });
        return atBridge;
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("p.ini"))};
    ManualClock clock;
    QUdpSocket bridge;
    std::unique_ptr<SocketTransport> transport;
    QList<QByteArray> received;
    QList<QByteArray> atBridge;
    QList<quint16> bridgeSenders;
};

// The connect completion runs while connected() is still false, and a successful bind on port 0
// yields a nonzero bound port.
TEST_F(SocketTransportTest, connectReportsSuccessBeforeTheBindAndThenBinds)
{
    test::LogCapture log;
    std::optional<bool> result;
    std::optional<bool> connectedAtCompletion;
    transport->connect([](const QByteArray &, bool) {}, [&](bool ok, const QString &error) {
        result = ok;
        connectedAtCompletion = transport->connected();
        EXPECT_TRUE(error.isEmpty());
    });
    EXPECT_FALSE(result.has_value()) << "completed inside the call";
    EXPECT_FALSE(transport->connected());
    ASSERT_TRUE(waitUntil([&] { return transport->connected(); }));
    EXPECT_EQ(result, true);
    EXPECT_EQ(connectedAtCompletion, false);
    EXPECT_NE(transport->boundPort(), 0);
    EXPECT_EQ(log.lines(), QStringList{"I:连接socket成功!"});
}

// The bridge sees the bound port as its sender, and the reply comes back as exactly one chunk, not
// split into pieces.
TEST_F(SocketTransportTest, datagramsTravelBothWays)
{
    ASSERT_TRUE(connectAndBind());
    test::LogCapture log;
    transport->send(QByteArray("\x09\x00\x00\x30", 4));
    const auto got = bridgeReceives(1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0], QByteArray("\x09\x00\x00\x30", 4));
    EXPECT_EQ(bridgeSenders[0], transport->boundPort());
    EXPECT_TRUE(log.waitFor(QStringLiteral("V:socket传输成功!(retry: 1, dataLength: 4, data: [9, 0, 0, 48])")));

    // A PING answer and a response in one datagram arrive as one chunk.
    const QByteArray reply("\x06\x00\x00\x70\x49\x20\x00\x10\x01\x00", 10);
    bridge.writeDatagram(reply, kHost, transport->boundPort());
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QByteArray>{reply});
}

// Only datagrams whose source is the configured bridge reach the handler; the drain before the
// check gives any further delivery time to show up.
TEST_F(SocketTransportTest, aDatagramFromAnotherSourceIsDropped)
{
    ASSERT_TRUE(connectAndBind());
    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(kStranger, 0));
    stranger.writeDatagram(QByteArray("bad"), kHost, transport->boundPort());
    stranger.waitForBytesWritten(1000);
    // Sent after the stranger's, so once it is delivered the stranger's has been looked at.
    bridge.writeDatagram(QByteArray("good"), kHost, transport->boundPort());
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    drainEvents();
    EXPECT_EQ(received, QList<QByteArray>{QByteArray("good")});
}

// A bind that fails is reported only in the log, not through the completion; after the occupant
// closes, a new connect on the same port succeeds.
TEST_F(SocketTransportTest, aFailedBindStillResolvesTrueAndStaysUnconnected)
{
    QUdpSocket occupant; // bound without address sharing: the transport cannot join it
    ASSERT_TRUE(occupant.bind(kHost, 0, QAbstractSocket::DontShareAddress));
    transport->setLocalEndpoint(kHost, occupant.localPort());

    test::LogCapture log;
    std::optional<bool> result;
    transport->connect([](const QByteArray &, bool) {}, [&](bool ok, const QString &) { result = ok; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, true);
    ASSERT_TRUE(waitUntil([&] { return !log.lines().isEmpty(); }));
    drainEvents();
    EXPECT_FALSE(transport->connected());
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("E:连接socket出现异常, error: "))) << lines[0].toStdString();

    // The next attempt, once the port is free, binds.
    occupant.close();
    EXPECT_TRUE(connectAndBind());
}

// The early packet is dropped, not queued: after the bind the bridge receives only "late".
TEST_F(SocketTransportTest, aPacketSentWhileUnboundIsDroppedSilently)
{
    test::LogCapture log;
    transport->send(QByteArray("early"));
    QThread::msleep(40);
    drainEvents();
    EXPECT_TRUE(log.lines().isEmpty());

    ASSERT_TRUE(connectAndBind());
    clock.advanceMs(1000);
    transport->send(QByteArray("late"));
    const auto got = bridgeReceives(1);
    drainEvents();
    EXPECT_EQ(got, QList<QByteArray>{QByteArray("late")});
}

// After disconnect, a datagram sent to the old port never reaches the handler.
TEST_F(SocketTransportTest, disconnectClosesTheSocketAndLogs)
{
    ASSERT_TRUE(connectAndBind());
    const quint16 port = transport->boundPort();
    test::LogCapture log;
    transport->disconnect();
    EXPECT_FALSE(transport->connected());
    EXPECT_EQ(log.lines(), QStringList{"W:socket连接断开!"});
    bridge.writeDatagram(QByteArray("after"), kHost, port);
    QThread::msleep(40);
    drainEvents();
    EXPECT_TRUE(received.isEmpty());
}

// Disconnecting right after connect still lets the completion run, but the transport never ends up
// connected.
TEST_F(SocketTransportTest, disconnectBeforeTheBindCancelsIt)
{
    std::optional<bool> result;
    transport->connect([](const QByteArray &, bool) {}, [&](bool ok, const QString &) { result = ok; });
    transport->disconnect();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    drainEvents();
    EXPECT_FALSE(transport->connected());
}

TEST_F(SocketTransportTest, theDefaultBridgeIsTheSimulatorsLoopbackAddress)
{
    prefs.remove(QStringLiteral("bridgeAddress"));
    EXPECT_EQ(transport->bridgeAddress(), QHostAddress(QStringLiteral("127.0.0.2")));
    prefs.setString(QStringLiteral("bridgeAddress"), QStringLiteral(" 192.168.4.1 "));
    EXPECT_EQ(transport->bridgeAddress(), QHostAddress(QStringLiteral("192.168.4.1")));
}

// A host name is not resolved, so the address is null; connect still binds but logs the bad value
// first, and every send fails with 0 bytes written and the 51-attempt give-up count.
TEST_F(SocketTransportTest, anUnparsableBridgeAddressIsLoggedAndNothingIsSent)
{
    prefs.setString(QStringLiteral("bridgeAddress"), QStringLiteral("bridge.local"));
    EXPECT_TRUE(transport->bridgeAddress().isNull());
    test::LogCapture log;
    ASSERT_TRUE(connectAndBind());
    const QStringList lines = log.lines();
    ASSERT_GE(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("E:bridgeAddress \"bridge.local\"")));

    const SendResult r = transport->sendSync(QByteArray("x"));
    EXPECT_EQ(r.written, 0);
    EXPECT_EQ(r.attempts, 51);
    transport->send(QByteArray("\x01\x02", 2));
    EXPECT_TRUE(log.waitFor(QStringLiteral("W:socket传输出错!(sent: 0, dataLength: 2, data: [1, 2])")));
    QThread::msleep(20);
    EXPECT_FALSE(bridge.hasPendingDatagrams());
}

// The same spacing rule as the serial transport: a send 5 ms after the previous one waits about 20
// ms of real time.
TEST_F(SocketTransportTest, sendAsyncSpacesSchedulingsByTwentyMs)
{
    ASSERT_TRUE(connectAndBind());
    std::vector<qint64> completions;
    QElapsedTimer since;
    since.start();
    auto sendOne = [&](const char *bytes) {
        transport->sendAsync(QByteArray(bytes), [&](SendResult r) {
            EXPECT_EQ(r.attempts, 1);
            completions.push_back(since.elapsed());
        });
    };
    clock.advanceMs(1000);
    sendOne("one");
    EXPECT_TRUE(completions.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(completions.size(), 1u);

    clock.advanceMs(5);
    since.restart();
    sendOne("two");
    EXPECT_TRUE(waitUntil([&] { return completions.size() == 2; }));
    EXPECT_GE(completions[1], 19);
    EXPECT_EQ(bridgeReceives(2), (QList<QByteArray>{QByteArray("one"), QByteArray("two")}));
}

// The replacement transport needs its local endpoint and bridge port set again before connecting,
// because these settings belong to each instance.
TEST_F(SocketTransportTest, englishLogTexts)
{
    transport = std::make_unique<SocketTransport>(DwLocalizations(false), prefs, clock);
    transport->setLocalEndpoint(kHost, 0);
    transport->setBridgePort(bridge.localPort());
    test::LogCapture log;
    ASSERT_TRUE(connectAndBind());
    transport->disconnect();
    EXPECT_EQ(log.lines(), (QStringList{"I:Socket connected successfully!", "W:Socket disconnected!"}));
}

} // namespace

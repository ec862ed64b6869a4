// The transport's default binding, 0.0.0.0:4001 with address sharing, beside a bridge bound on
// 127.0.0.2:4001 on the same machine, as the simulator runs. Holds the udp4001 resource lock.
#include "transport/transport_test_support.h"

#include "common/clock.h"
#include "common/preferences.h"
#include "transport/socket_transport.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <optional>

using namespace rv;
using rv::test::waitUntil;

TEST(SocketTransportDefaultPort, bindsPort4001BesideABridgeOn127002)
{
    QUdpSocket bridge;
    ASSERT_TRUE(bridge.bind(QHostAddress(QStringLiteral("127.0.0.2")), SocketTransport::kPort,
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));

    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.ini")));
    ManualClock clock;
    SocketTransport transport(DwLocalizations(true), prefs, clock);
    EXPECT_EQ(transport.bridgeAddress(), QHostAddress(QStringLiteral("127.0.0.2")));

    QList<QByteArray> received;
    std::optional<bool> result;
    transport.connect([&](const QByteArray &c, bool) { received << c; }, [&](bool ok, const QString &) { result = ok; });
    // Completion arrives before the bind, so the wait is on connected() rather than on `result`.
    ASSERT_TRUE(waitUntil([&] { return transport.connected(); }));
    EXPECT_EQ(result, true);
    EXPECT_EQ(transport.boundPort(), SocketTransport::kPort);

    // Skips the 20 ms spacing after construction so the send goes out immediately.
    clock.advanceMs(1000);
    transport.send(QByteArray("\x09\x00\x00\x30", 4));
    QNetworkDatagram atBridge;
    ASSERT_TRUE(waitUntil([&] {
        if (bridge.hasPendingDatagrams())
            atBridge = bridge.receiveDatagram();
        return atBridge.isValid();
    }));
    EXPECT_EQ(atBridge.data(), QByteArray("\x09\x00\x00\x30", 4));
    // The sender port equal to kPort shows that the transport sends from its bound socket.
    EXPECT_EQ(atBridge.senderPort(), SocketTransport::kPort);

    // The bridge answers to 127.0.0.1:4001, which the transport's 0.0.0.0:4001 receives.
    bridge.writeDatagram(QByteArray("\x06\x00\x00\x70", 4), QHostAddress(QStringLiteral("127.0.0.1")), SocketTransport::kPort);
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.front(), QByteArray("\x06\x00\x00\x70", 4));
    // Releases the shared port for the next test that holds the lock.
    transport.disconnect();
}

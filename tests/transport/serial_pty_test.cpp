// SerialTransport with the system driver over a real pseudo-terminal: the test holds the master,
// the transport opens the slave path selected in the preferences (the POSIX terminal port, since
// libserialport does not list pseudo-terminals).
#include "transport/transport_test_support.h"

#include "common/clock.h"
#include "common/preferences.h"
#include "transport/serial_transport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

using namespace rv;
using rv::test::drainEvents;
using rv::test::waitUntil;

namespace {

// The transport lists and opens a port through this preference; the fixture points it at the slave
// side of the pseudo-terminal.
const QString kKey = QStringLiteral("selectedSerialDevice");

class SerialPtyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The slave path is stored before the transport is built, so listPorts and isAvailable see
        // it from the start.
        ASSERT_TRUE(pty.ok());
        prefs.setString(kKey, pty.slavePath());
        transport = std::make_unique<SerialTransport>(DwLocalizations(true), prefs, createSystemSerialPortDriver(), clock);
        clock.advanceMs(1000); // well past the construction time: the first send goes at once
    }

    bool connect()
    {
        std::optional<bool> result;
        // Chunks are appended in arrival order; allSerial stays true only while every chunk is
        // flagged as serial.
        transport->connect([this](const QByteArray &c, bool isSerial) {
            chunks += c;
            allSerial = allSerial && isSerial;
        }, [&](bool ok, const QString &) { result = ok; });
        // Completion has to come on a later turn of the event loop; a result already set when
        // connect() returns fails the test, and a wait that runs out counts as a failed connect.
        EXPECT_FALSE(result.has_value()) << "connect completed inside the call";
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(false);
    }

    bool masterReceives(int count)
    {
        return waitUntil([&] {
            // readAvailable moves whatever the master can read into received(), which accumulates
            // across calls; the wait ends once count bytes have arrived in total.
            pty.readAvailable();
            return pty.received().size() >= count;
        });
    }

    // Members are destroyed in reverse order, so the transport goes before the clock, preferences
    // and pty that it was built against.
    test::PtyPair pty;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("p.ini"))};
    ManualClock clock;
    std::unique_ptr<SerialTransport> transport;
    QByteArray chunks;
    bool allSerial = true;
};

TEST_F(SerialPtyTest, aSelectedTerminalPathIsListedAvailableAndConnects)
{
    EXPECT_TRUE(transport->listPorts().contains(pty.slavePath()));
    EXPECT_TRUE(transport->isAvailable());
    EXPECT_FALSE(transport->isConnected());

    // The capture starts after construction, so only connect's two lines are recorded: the device
    // list naming the slave path, then the open.
    test::LogCapture log;
    ASSERT_TRUE(connect());
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("I:找到串口设备: [")));
    EXPECT_TRUE(lines[0].contains(pty.slavePath()));
    EXPECT_EQ(lines[1], QStringLiteral("I:打开串口设备: ") + pty.slavePath());
    EXPECT_TRUE(transport->isConnected());
}

TEST_F(SerialPtyTest, anUnselectedTerminalPathIsNotListed)
{
    // Listing follows the stored selection: once it names another device, the pseudo-terminal is
    // neither listed nor available.
    prefs.setString(kKey, QStringLiteral("unknown"));
    EXPECT_FALSE(transport->listPorts().contains(pty.slavePath()));
    EXPECT_FALSE(transport->isAvailable());
}

TEST_F(SerialPtyTest, changingTheSelectionClosesTheTerminal)
{
    ASSERT_TRUE(connect());
    EXPECT_FALSE(pty.slaveClosed());
    // Changing the preference drops the connection at once, while the slave side is closed later,
    // hence the wait.
    prefs.setString(kKey, QStringLiteral("unknown"));
    EXPECT_FALSE(transport->isConnected());
    EXPECT_TRUE(waitUntil([&] { return pty.slaveClosed(); }));
}

TEST_F(SerialPtyTest, bytesFromTheTerminalArriveInOrderThroughTheReader)
{
    ASSERT_TRUE(connect());
    QByteArray expected;
    // 3000 bytes of the pattern (i * 7) & 0xff are written in 37-byte pieces, the last one 3
    // bytes, so chunk edges fall anywhere; equality shows no byte was lost, repeated or reordered.
    for (int i = 0; i < 3000; ++i)
        expected += static_cast<char>((i * 7) & 0xff);
    for (qsizetype at = 0; at < expected.size(); at += 37)
        ASSERT_TRUE(pty.write(expected.mid(at, 37)));
    EXPECT_TRUE(waitUntil([&] { return chunks.size() >= expected.size(); }));
    EXPECT_EQ(chunks, expected);
    EXPECT_TRUE(allSerial);
}

TEST_F(SerialPtyTest, aSentPacketReachesTheTerminalAndLogsSuccess)
{
    ASSERT_TRUE(connect());
    test::LogCapture log;
    const QByteArray packet("\x49\x00\x00\x10\x01\xff", 6);
    transport->send(packet);
    EXPECT_TRUE(masterReceives(packet.size()));
    EXPECT_EQ(pty.received(), packet);
    // The verbose line lists the bytes in decimal: 0x49 is 73, 0x10 is 16 and 0xff is 255.
    EXPECT_TRUE(log.waitFor(QStringLiteral("V:串口传输成功!(retry: 1, dataLength: 6, data: [73, 0, 0, 16, 1, 255])")));
}

TEST_F(SerialPtyTest, twoPacketsFiveMsApartTheSecondGoesTwentyMsAfterItsScheduling)
{
    ASSERT_TRUE(connect());
    pty.readAvailable();
    QElapsedTimer sinceSecond;

    transport->send(QByteArray("\x01\x01", 2));
    // send only schedules the write; nothing reaches the master until the event loop runs the
    // queued task.
    EXPECT_TRUE(pty.readAvailable().isEmpty()) << "written inside the call";
    QCoreApplication::processEvents(); // the next task writes the first packet
    EXPECT_EQ(pty.readAvailable(), QByteArray("\x01\x01", 2));

    // The manual clock puts the second send 5 ms after the first, and the transport holds it until
    // 20 ms after it was scheduled, measured here in real time.
    clock.advanceMs(5);
    sinceSecond.start();
    transport->send(QByteArray("\x02\x02", 2));
    QCoreApplication::processEvents();
    const QByteArray early = pty.readAvailable();
    // The empty check applies only when less than 15 ms really passed, so a slow machine does not
    // fail it; 19 instead of 20 allows for timer rounding.
    if (sinceSecond.elapsed() < 15) {
        EXPECT_TRUE(early.isEmpty());
    }
    EXPECT_TRUE(masterReceives(4));
    EXPECT_GE(sinceSecond.elapsed(), 19);
    EXPECT_EQ(pty.received(), QByteArray("\x01\x01\x02\x02", 4));
}

TEST_F(SerialPtyTest, aPacketSentWhileNotConnectedIsDroppedSilently)
{
    test::LogCapture log;
    // No log line now and no bytes at the master after connecting show the packet was neither
    // logged nor kept for later.
    transport->send(QByteArray("\x05", 1));
    QThread::msleep(40);
    drainEvents();
    EXPECT_TRUE(log.lines().isEmpty());
    ASSERT_TRUE(connect());
    QThread::msleep(40);
    drainEvents();
    EXPECT_TRUE(pty.readAvailable().isEmpty());
}

TEST_F(SerialPtyTest, theTerminalGoingAwayIsAReaderErrorThatClosesThePort)
{
    ASSERT_TRUE(connect());
    test::LogCapture log;
    // Closing the master makes the slave's reads fail; the reader logs exactly one error line with
    // the system's error text after the prefix and clears the connected flag.
    pty.closeMaster();
    EXPECT_TRUE(waitUntil([&] { return !transport->connectedFlag(); }));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("E:串口出现错误, error: "))) << lines[0].toStdString();
    EXPECT_GT(lines[0].size(), QStringLiteral("E:串口出现错误, error: ").size());
    EXPECT_FALSE(transport->isConnected());
}

TEST_F(SerialPtyTest, disconnectStopsTheReaderWithoutWaitingOutItsTimeOut)
{
    ASSERT_TRUE(connect());
    QThread::msleep(50); // the reader is now inside its 500 ms wait
    test::LogCapture log;
    QElapsedTimer timer;
    timer.start();
    // Returning in under 300 ms shows disconnect wakes the reader instead of waiting out its 500
    // ms wait; it logs exactly one warning.
    transport->disconnect();
    EXPECT_LT(timer.elapsed(), 300);
    EXPECT_EQ(log.lines(), QStringList{"W:串口连接断开!"});
    EXPECT_FALSE(transport->connectedFlag());
    EXPECT_TRUE(waitUntil([&] { return pty.slaveClosed(); }));
}

TEST_F(SerialPtyTest, reconnectingAfterDisconnectDeliversAgain)
{
    ASSERT_TRUE(connect());
    transport->disconnect();
    // The selection survives disconnect, so the port stays available and a second connect delivers
    // new bytes to its fresh callback.
    ASSERT_TRUE(transport->isAvailable());
    ASSERT_TRUE(connect());
    ASSERT_TRUE(pty.write(QByteArray("\x31\x32", 2)));
    EXPECT_TRUE(waitUntil([&] { return chunks.size() >= 2; }));
    EXPECT_EQ(chunks, QByteArray("\x31\x32", 2));
}

TEST_F(SerialPtyTest, destroyingAConnectedTransportJoinsTheReader)
{
    ASSERT_TRUE(connect());
    ASSERT_TRUE(pty.write(QByteArray(64, 'q')));
    QThread::msleep(20); // chunks are posted but not yet delivered
    // Destroying the transport joins the reader; chunks already posted are never delivered, even
    // after draining events, so the data callback does not run once the transport is gone.
    transport.reset();
    drainEvents();
    EXPECT_TRUE(chunks.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return pty.slaveClosed(); }));
}

} // namespace

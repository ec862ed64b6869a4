// SerialTransport over a scripted port: selection, connect log lines, the retry rule, spacing
// decisions, reader errors and chunks from closed ports.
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

// Preferences key that holds the selected device; tests write or remove it directly to pick,
// change or clear the port the transport will open.
const QString kKey = QStringLiteral("selectedSerialDevice");
// Two device names the wire lists by default; SetUp selects kPortA, so kPortB serves as a second
// valid choice or, when the list shrinks, as a missing one.
const QString kPortA = QStringLiteral("/dev/fakeA");
const QString kPortB = QStringLiteral("/dev/fakeB");

// Each test gets its own temporary preferences file, a manual clock and one FakeWire shared
// between the test and every driver that make() builds, so a test scripts ports, failures and
// writes on the wire and then inspects its counters and event list.
class SerialTransportTest : public ::testing::Test
{
protected:
    // With kPortA selected before construction, the transport starts with a valid selection; tests
    // that need none remove the key themselves.
    void SetUp() override { prefs.setString(kKey, kPortA); }

    // Each call wraps the same wire in a new driver, so anything scripted on the wire beforehand
    // applies; `chinese` picks the log texts, which is why most expectations are in Chinese and
    // the English cases pass false.
    std::unique_ptr<SerialTransport> make(bool chinese = true)
    {
        return std::make_unique<SerialTransport>(DwLocalizations(chinese), prefs,
                                                 std::make_unique<test::FakeSerialPortDriver>(wire), clock);
    }

    // Connects and waits for the result; the chunks go to `chunks`.
    bool connect(SerialTransport &t)
    {
        // Stays empty until the completion callback runs, which lets the check below prove that
        // connect finishes asynchronously rather than inside the call.
        std::optional<bool> result;
        t.connect([this](const QByteArray &c, bool isSerial) {
            chunks += c;
            EXPECT_TRUE(isSerial);
        }, [&](bool ok, const QString &) { result = ok; });
        EXPECT_FALSE(result.has_value()) << "connect completed inside the call";
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        // A wait that times out leaves the optional empty, and value_or turns that into a failed
        // connect instead of throwing.
        return result.value_or(false);
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("p.ini"))};
    ManualClock clock;
    std::shared_ptr<test::FakeWire> wire = [] {
        auto w = std::make_shared<test::FakeWire>();
        w->ports = {kPortA, kPortB};
        return w;
    }();
    QByteArray chunks;
};

// With no key at construction, the transport writes "unknown", and that value never counts as an
// available port.
TEST_F(SerialTransportTest, constructionStoresUnknownWhenNothingIsSelected)
{
    prefs.remove(kKey);
    auto t = make();
    EXPECT_EQ(prefs.getString(kKey), QStringLiteral("unknown"));
    EXPECT_FALSE(t->isAvailable());
    EXPECT_FALSE(t->isConnected());
}

TEST_F(SerialTransportTest, constructionKeepsAnExistingSelection)
{
    auto t = make();
    EXPECT_EQ(prefs.getString(kKey), kPortA);
    EXPECT_TRUE(t->isAvailable());
    EXPECT_FALSE(t->isConnected()) << "nothing opened yet";
}

// The second Preferences object writes the same file behind the back of `prefs`, so the final true
// shows that isAvailable sees values it was not told about.
TEST_F(SerialTransportTest, isAvailableReloadsThePreferencesWrittenElsewhere)
{
    auto t = make();
    prefs.setString(kKey, QStringLiteral("unknown"));
    EXPECT_FALSE(t->isAvailable());
    Preferences(prefs.filePath()).setString(kKey, kPortB); // the parameters page or the CLI
    EXPECT_TRUE(t->isAvailable());
}

// One failed connect: the wire's scripted ports and failures, the selection to set, the language,
// and the exact log lines expected, each prefixed by its level letter.
struct ConnectFailureCase
{
    const char *name;
    QStringList ports;
    std::optional<QString> selection; // nullopt: the key removed after construction
    bool failOpen;
    QString configureError;
    bool chinese;
    QStringList expectedLog;
};

class SerialConnectFailure : public SerialTransportTest, public ::testing::WithParamInterface<ConnectFailureCase>
{
};

// The wire is scripted before make() and the selection is applied after it, so construction's own
// write of "unknown" cannot overwrite a removed key; that is how noSelection (key absent) differs
// from wrongSelection ("unknown", which is not in the list).
TEST_P(SerialConnectFailure, logsTheExpectedLinesAndResolvesFalse)
{
    const auto &c = GetParam();
    wire->ports = c.ports;
    wire->failOpen = c.failOpen;
    wire->configureError = c.configureError;
    auto t = make(c.chinese);
    if (c.selection)
        prefs.setString(kKey, *c.selection);
    else
        prefs.remove(kKey);

    test::LogCapture log;
    EXPECT_FALSE(connect(*t));
    EXPECT_EQ(log.lines(), c.expectedLog);
    EXPECT_FALSE(t->connectedFlag());
    EXPECT_EQ(wire->openPorts, 0) << "a port that failed to configure is closed again";
}

// The lambda names each instance after its `name` field, so every name must be unique and usable
// as a gtest identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialConnectFailure,
    ::testing::Values(
        ConnectFailureCase{"noPorts", {}, kPortA, false, {}, true, {"I:没有找到串口设备!"}},
        ConnectFailureCase{"noSelection", {kPortA, kPortB}, std::nullopt, false, {}, true,
                           {"I:找到串口设备: [/dev/fakeA, /dev/fakeB]", "W:请选择串口设备!"}},
        ConnectFailureCase{"wrongSelection", {kPortA}, QStringLiteral("unknown"), false, {}, true,
                           {"I:找到串口设备: [/dev/fakeA]", "W:请选择正确的串口设备!"}},
        ConnectFailureCase{"openFails", {kPortA}, kPortA, true, {}, true,
                           {"I:找到串口设备: [/dev/fakeA]", "W:无法打开串口: /dev/fakeA"}},
        ConnectFailureCase{"configureFails", {kPortA}, kPortA, false, QStringLiteral("Invalid argument"), true,
                           {"I:找到串口设备: [/dev/fakeA]", "E:连接串口出现异常, error: Invalid argument"}},
        ConnectFailureCase{"noPortsEnglish", {}, kPortA, false, {}, false, {"I:No serial devices attached!"}},
        ConnectFailureCase{"noSelectionEnglish", {kPortA}, std::nullopt, false, {}, false,
                           {"I:Serial devices found: [/dev/fakeA]", "W:Select a serial port first!"}},
        ConnectFailureCase{"wrongSelectionEnglish", {kPortA}, kPortB, false, {}, false,
                           {"I:Serial devices found: [/dev/fakeA]", "W:Select an existed serial port first!"}},
        ConnectFailureCase{"openFailsEnglish", {kPortA}, kPortA, true, {}, false,
                           {"I:Serial devices found: [/dev/fakeA]", "W:Failed to open serial port: /dev/fakeA"}}),
    [](const auto &info) { return std::string(info.param.name); });

// On success the log lists every port found and then the one opened, in that order.
TEST_F(SerialTransportTest, connectOpensTheSelectedPortAndLogsIt)
{
    auto t = make();
    test::LogCapture log;
    EXPECT_TRUE(connect(*t));
    EXPECT_EQ(log.lines(), (QStringList{"I:找到串口设备: [/dev/fakeA, /dev/fakeB]", "I:打开串口设备: /dev/fakeA"}));
    EXPECT_TRUE(t->connectedFlag());
    EXPECT_TRUE(t->isConnected());
    EXPECT_EQ(t->portName(), kPortA);
}

// Changing the selection is enough: by the time isConnected is asked the old port is closed, and a
// fresh connect opens the new selection.
TEST_F(SerialTransportTest, changingTheSelectionClosesThePortAndReportsNotConnected)
{
    auto t = make();
    ASSERT_TRUE(connect(*t));
    prefs.setString(kKey, kPortB);
    EXPECT_FALSE(t->isConnected());
    EXPECT_EQ(wire->openPorts, 0);
    EXPECT_TRUE(t->isAvailable());
    ASSERT_TRUE(connect(*t));
    EXPECT_EQ(t->portName(), kPortB);
    EXPECT_TRUE(t->isConnected());
}

TEST_F(SerialTransportTest, removingTheSelectionClosesThePort)
{
    auto t = make();
    ASSERT_TRUE(connect(*t));
    prefs.remove(kKey);
    EXPECT_FALSE(t->isConnected());
    EXPECT_EQ(wire->openPorts, 0);
}

// Unlike a changed selection, a device that disappears from the list only clears the connected
// flag; the port stays open (openPorts is 1). The list is changed through wire->with, the same
// accessor used below to read the wire's counters while the reader is running.
TEST_F(SerialTransportTest, aMissingPortClearsConnectedWithoutClosing)
{
    auto t = make();
    ASSERT_TRUE(connect(*t));
    wire->with<int>([&] { wire->ports = {kPortB}; return 0; });
    EXPECT_FALSE(t->isAvailable());
    EXPECT_FALSE(t->connectedFlag());
    EXPECT_EQ(wire->openPorts, 1);
}

// The event order shows the old port closed before the new open, so at most one port is open at a
// time.
TEST_F(SerialTransportTest, connectingAgainReplacesThePreviousPort)
{
    auto t = make();
    ASSERT_TRUE(connect(*t));
    ASSERT_TRUE(connect(*t));
    EXPECT_EQ(wire->openPorts, 1);
    EXPECT_EQ(wire->events, (QStringList{"open /dev/fakeA", "close /dev/fakeA", "open /dev/fakeA"}));
}

// Piece lengths cycle 1..7 and each byte is the piece index, 794 bytes in all (28 full cycles of
// 28 bytes plus 1+2+3+4); comparing the concatenation checks order without caring how the reader
// splits chunks.
TEST_F(SerialTransportTest, chunksFromTheReaderReachTheHandlerInOrder)
{
    auto t = make();
    ASSERT_TRUE(connect(*t));
    QByteArray expected;
    for (int i = 0; i < 200; ++i) {
        const QByteArray piece(1 + i % 7, static_cast<char>(i));
        expected += piece;
        wire->feed(piece);
    }
    EXPECT_TRUE(waitUntil([&] { return chunks.size() >= expected.size(); }));
    EXPECT_EQ(chunks, expected);
}

// The loop sleeps instead of processing events, so the reader's chunk is posted but not delivered;
// after disconnect, draining the queue must deliver nothing.
TEST_F(SerialTransportTest, chunksQueuedFromAClosedPortAreDropped)
{
    auto t = make();
    ASSERT_TRUE(connect(*t));
    wire->feed(QByteArray("\x05\x06", 2));
    // Let the reader post the chunk without running the event loop.
    QElapsedTimer timer;
    timer.start();
    while (wire->with<int>([&] { return wire->reads; }) == 0 && timer.elapsed() < 10000)
        QThread::msleep(1);
    t->disconnect();
    drainEvents();
    EXPECT_TRUE(chunks.isEmpty());
}

// A failing read closes the port without any call from the test, and the error text from the wire
// appears in the logged line.
TEST_F(SerialTransportTest, aReaderErrorClosesThePortAndLogsIt)
{
    auto t = make();
    ASSERT_TRUE(connect(*t));
    test::LogCapture log;
    wire->failReads(QStringLiteral("Input/output error"));
    EXPECT_TRUE(waitUntil([&] { return !t->connectedFlag(); }));
    EXPECT_EQ(log.lines(), QStringList{"E:串口出现错误, error: Input/output error"});
    EXPECT_EQ(wire->openPorts, 0);
    EXPECT_FALSE(t->isConnected());
}

// The disconnect warning is logged even with no port open, so disconnect needs no prior connect.
TEST_F(SerialTransportTest, disconnectClosesAndLogsEvenWhenNothingWasOpened)
{
    auto t = make();
    test::LogCapture log;
    t->disconnect();
    EXPECT_EQ(log.lines(), QStringList{"W:串口连接断开!"});
    ASSERT_TRUE(connect(*t));
    t->disconnect();
    EXPECT_EQ(wire->openPorts, 0);
    EXPECT_FALSE(t->connectedFlag());
}

// The decision of this project: a partial write is continued with the bytes not yet written, and
// the result is [total written, attempts].
TEST_F(SerialTransportTest, sendSyncDrainsThenContinuesAPartialWriteWithTheRest)
{
    // Worked trace: 8 bytes with writes of 3, 0, -1 and 2 leaves 3 bytes, and once the plan is
    // used up the next write takes all 3; that makes five writes, so attempts is 5, and the drain
    // comes before any write.
    auto t = make();
    ASSERT_TRUE(connect(*t));
    wire->events.clear();
    wire->writePlan = {3, 0, -1, 2};
    const QByteArray packet("\x10\x11\x12\x13\x14\x15\x16\x17", 8);
    const SendResult r = t->sendSync(packet);
    EXPECT_EQ(r.written, 8);
    EXPECT_EQ(r.attempts, 5);
    EXPECT_EQ(wire->written, packet) << "no byte is sent twice";
    EXPECT_EQ(wire->events, (QStringList{"drain", "write 3", "write 0", "write -1", "write 2", "write 3"}));
}

// Of 5 bytes the first write sends 2, then 49 writes of 0 follow; the sender stops after 50 writes
// and reports attempts as 51, one past the last try.
TEST_F(SerialTransportTest, sendSyncGivesUpAfterFiftyAttemptsAndCountsFiftyOne)
{
    auto t = make();
    ASSERT_TRUE(connect(*t));
    wire->writePlan = {2};
    wire->writePlan.insert(wire->writePlan.end(), 60, 0);
    const SendResult r = t->sendSync(QByteArray(5, 'x'));
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.attempts, 51);
    EXPECT_EQ(wire->events.count(QStringLiteral("write 0")), 49);
}

// With no port open, every attempt fails and the result has the same give-up count of 51.
TEST_F(SerialTransportTest, sendSyncWithoutAnOpenPortFailsAllAttempts)
{
    auto t = make();
    const SendResult r = t->sendSync(QByteArray(3, 'x'));
    EXPECT_EQ(r.written, 0);
    EXPECT_EQ(r.attempts, 51);
}

TEST_F(SerialTransportTest, aWholeWriteLogsSuccessWithRetryOne)
{
    auto t = make();
    ASSERT_TRUE(connect(*t));
    // Moving the clock a second past construction keeps the 20 ms spacing from delaying this send.
    clock.advanceMs(1000);
    test::LogCapture log;
    t->send(QByteArray("\x01\x02\xff", 3));
    EXPECT_TRUE(log.waitFor(QStringLiteral("V:串口传输成功!(retry: 1, dataLength: 3, data: [1, 2, 255])")));
    EXPECT_EQ(wire->written, QByteArray("\x01\x02\xff", 3));
}

// The failure line reports how many bytes were sent (1 of 3 here); the clock is advanced again
// before the second send so that send is not spaced.
TEST_F(SerialTransportTest, aFailedWriteLogsTheCountsAndBothTextsReadInEnglish)
{
    auto t = make(false);
    ASSERT_TRUE(connect(*t));
    clock.advanceMs(1000);
    test::LogCapture log;
    wire->writePlan = {1};
    wire->writePlan.insert(wire->writePlan.end(), 60, 0);
    t->send(QByteArray("\x07\x08\x09", 3));
    EXPECT_TRUE(log.waitFor(QStringLiteral("W:Serial transmission error!(sent: 1, dataLength: 3, data: [7, 8, 9])")));
    wire->writePlan.clear();
    clock.advanceMs(1000);
    t->send(QByteArray("\x0a", 1));
    EXPECT_TRUE(log.waitFor(QStringLiteral("V:Serial transmission succeeded!(retry: 1, dataLength: 1, data: [10])")));
}

// The 40 ms sleep outlasts the 20 ms spacing delay, so any deferred send would have reached the
// driver before the checks.
TEST_F(SerialTransportTest, aPacketSentWhileNotConnectedIsDroppedWithoutALogLine)
{
    auto t = make();
    clock.advanceMs(1000);
    test::LogCapture log;
    t->send(QByteArray("\x01", 1));
    QThread::msleep(40);
    drainEvents();
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(wire->events.isEmpty());
}

// The spacing decision reads the injected clock; the delay itself is a real 20 ms timer.
TEST_F(SerialTransportTest, sendAsyncSpacesSchedulingsByTwentyMs)
{
    // Only the spacing decision reads the manual clock, so each step sets the clock and then
    // checks real elapsed time against the real delay.
    auto t = make();
    ASSERT_TRUE(connect(*t));
    std::vector<std::pair<char, qint64>> completions;
    QElapsedTimer since;
    since.start();
    auto sendAt = [&](char tag) {
        t->sendAsync(QByteArray(1, tag), [&, tag](SendResult r) {
            EXPECT_EQ(r.written, 1);
            EXPECT_EQ(r.attempts, 1);
            completions.emplace_back(tag, since.elapsed());
        });
    };

    clock.advanceMs(1000);
    sendAt('a'); // long after construction: the next turn of the event loop
    EXPECT_TRUE(completions.empty()) << "completed inside the call";
    QCoreApplication::processEvents();
    ASSERT_EQ(completions.size(), 1u);

    // b is scheduled 5 ms after a on the manual clock, and c 0 ms after b because the clock is not
    // moved again; both fall within 20 ms, so both wait.
    clock.advanceMs(5);
    since.restart();
    sendAt('b'); // 5 ms after the previous scheduling: waits 20 ms
    sendAt('c'); // right after b: also waits 20 ms from its own scheduling
    QCoreApplication::processEvents();
    // The check runs only if the processEvents call above returned within 15 ms, so a slow machine
    // cannot fail it.
    if (since.elapsed() < 15) {
        EXPECT_EQ(completions.size(), 1u);
    }
    EXPECT_TRUE(waitUntil([&] { return completions.size() == 3; }));
    // 19 rather than 20 allows for timer rounding.
    EXPECT_GE(completions[1].second, 19);
    EXPECT_GE(completions[2].second, 19);
    EXPECT_EQ(wire->written, QByteArray("abc"));

    // 21 ms is past the 20 ms window, so d completes on the next processEvents as a did.
    clock.advanceMs(21);
    sendAt('d'); // more than 20 ms later: at once again
    QCoreApplication::processEvents();
    EXPECT_EQ(completions.size(), 4u);
}

// The clock is never advanced, so construction itself counts as the previous scheduling and the
// first send waits the full 20 ms.
TEST_F(SerialTransportTest, theFirstSendWithinTwentyMsOfConstructionWaits)
{
    auto t = make();
    ASSERT_TRUE(connect(*t));
    bool done = false;
    QElapsedTimer since;
    since.start();
    t->sendAsync(QByteArray(1, 'x'), [&](SendResult) { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_GE(since.elapsed(), 19);
}

// The reader has already read the bytes before the transport is destroyed; afterwards no chunk
// reaches the handler and the port is closed.
TEST_F(SerialTransportTest, destroyingAConnectedTransportStopsTheReader)
{
    int delivered = 0;
    {
        auto t = make();
        std::optional<bool> result;
        t->connect([&](const QByteArray &, bool) { ++delivered; }, [&](bool ok, const QString &) { result = ok; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        wire->feed(QByteArray(4, 'z'));
        QElapsedTimer timer;
        timer.start();
        while (wire->with<int>([&] { return wire->reads; }) == 0 && timer.elapsed() < 10000)
            QThread::msleep(1);
    }
    drainEvents();
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(wire->openPorts, 0);
}

} // namespace

// A port the account may not open is told once, naming the device and the dialout fix; a port
// that is merely absent or busy is not reported as a permission problem.
TEST_F(SerialTransportTest, accessDeniedIsToldOnceWithTheDeviceAndTheFix)
{
    auto t = make(false);
    QStringList told;
    t->setAccessDeniedHandler([&](const QString &message) { told << message; });

    wire->failOpen = true;
    EXPECT_FALSE(connect(*t));
    EXPECT_TRUE(told.isEmpty()) << "a failure other than EACCES is not a permission problem";

    wire->denyAccess = true;
    EXPECT_FALSE(connect(*t));
    EXPECT_FALSE(connect(*t));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(kPortA));
    EXPECT_TRUE(told[0].contains(QStringLiteral("dialout")));
    EXPECT_EQ(t->accessDeniedMessage(), told[0]);

    wire->failOpen = false;
    EXPECT_TRUE(connect(*t));
    EXPECT_TRUE(t->accessDeniedMessage().isEmpty());
    t->disconnect();
    wire->failOpen = true;
    EXPECT_FALSE(connect(*t));
    EXPECT_EQ(told.size(), 2) << "a new denial after a good open is told again";
}

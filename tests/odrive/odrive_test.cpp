// The connection's lifecycle, the typed operations' bytes on the wire, failures and their log
// lines, and the failure count that closes the connection.
#include "odrive/odrive.h"

#include "odrive/odrive_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using rv::ODrive;
using rv::test::bytes;
using rv::test::FakeOdriveDevice;
using rv::test::LogCapture;
using rv::test::OdriveRig;

// With the device absent, probing and connecting both fail, and the fake records no open, claim or
// close at all. A later read still goes through the request path and fails there.
TEST(OdriveConnection, withoutADeviceNothingOpensAndRequestsFail)
{
    OdriveRig rig;
    rig.device.present = false;
    LogCapture log;

    EXPECT_FALSE(rig.odrive.isAvailable());
    EXPECT_FALSE(rig.odrive.connect());
    EXPECT_FALSE(rig.odrive.isConnected());
    EXPECT_FALSE(rig.device.isOpen());
    EXPECT_TRUE(rig.device.journal.isEmpty());

    // A request while not connected: its own line and the operation's, one counted failure.
    EXPECT_EQ(rig.odrive.getFloat(2), 0.0);
    EXPECT_EQ(rig.odrive.errorCount(), 1);
    // No packet reached the fake, so the not-connected check happens before anything is written.
    EXPECT_TRUE(rig.device.packets.empty());
    EXPECT_EQ(log.lines(),
              (QStringList{"E:Exception encountered while sending/receiving USB data, error: Exception: ODrive not connected",
                           "E:Exception encountered while retrieving float data, error: Exception: ODrive not connected"}));
}

// The journal traces the lifecycle. The first isAvailable opens a handle and leaves it open. The
// second closes that handle and opens a new one. connect then claims interface 2 on the handle
// already open, without opening again, and disconnect releases the interface before closing.
TEST(OdriveConnection, claimsInterfaceTwoOnTheHandleAvailabilityOpened)
{
    OdriveRig rig;
    EXPECT_TRUE(rig.odrive.isAvailable());
    EXPECT_TRUE(rig.odrive.isAvailable());
    EXPECT_FALSE(rig.odrive.isConnected()); // opened, not claimed
    EXPECT_TRUE(rig.odrive.connect());
    EXPECT_TRUE(rig.odrive.isConnected());
    rig.odrive.disconnect();
    EXPECT_FALSE(rig.odrive.isConnected());
    EXPECT_FALSE(rig.device.isOpen());
    // Each probe opens afresh (an old handle would not show an unplugged device).
    EXPECT_EQ(rig.device.journal, (QStringList{"open", "close", "open", "claim 2", "release 2", "close"}));
}

// A probe must not trust an open handle. Each case ends with the device gone, and expects the
// probe to report false, drop any claim and close the handle.
TEST(OdriveConnection, aProbeFindsAnUnpluggedDeviceGoneWhetherClaimedOrNot)
{
    // The handle stays open after the device has gone; only asking the device shows it.
    const struct
    {
        const char *what;
        bool claimed;
    } cases[] = {{"opened by an earlier probe", false}, {"claimed", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh rig on the heap, so the two cases share no handle, claim or
        // queued result.
        auto rig = std::make_unique<OdriveRig>();
        ASSERT_TRUE(rig->odrive.isAvailable());
        if (c.claimed) {
            ASSERT_TRUE(rig->odrive.connect());
            // The CRC is set so that the claimed device answers requests; the following probe then
            // succeeds by talking to it.
            rig->odrive.setJsonCrc(rig->device.crc());
            rig->device.description = "[]";
            ASSERT_TRUE(rig->odrive.isAvailable()) << "a device that answers is there";
            EXPECT_TRUE(rig->odrive.isConnected());
        }
        LogCapture log;
        rig->device.present = false;
        if (c.claimed) {
            // A claimed connection keeps its handle, so the no-device code is queued for the next
            // OUT transfer. The claimed probe's failure has to come from that transfer.
            rig->device.outResults.push_back(FakeOdriveDevice::kErrorNoDevice);
        }
        EXPECT_FALSE(rig->odrive.isAvailable());
        EXPECT_FALSE(rig->odrive.isConnected());
        EXPECT_FALSE(rig->device.isOpen());
    }
}

// A refused claim logs libusb's raw return code and closes the handle without a release. The
// journal shows this: open, claim 2, close. The retry then opens afresh, so no stale handle
// survives between attempts.
TEST(OdriveConnection, aRefusedClaimIsLoggedAndTheHandleClosedForAFreshAttempt)
{
    OdriveRig rig;
    rig.device.claimResult = FakeOdriveDevice::kErrorBusy;
    LogCapture log;

    EXPECT_FALSE(rig.odrive.connect());
    EXPECT_FALSE(rig.odrive.isConnected());
    EXPECT_FALSE(rig.device.isOpen());
    EXPECT_EQ(log.lines(), QStringList{"E:Exception encountered while claiming USB interface 2, error: -6"});

    rig.device.claimResult = 0;
    EXPECT_TRUE(rig.odrive.connect());
    EXPECT_EQ(rig.device.journal, (QStringList{"open", "claim 2", "close", "open", "claim 2"}));
}

// One byte decodes as unsigned (0xFF → 255), while 2 and 4 bytes decode as signed little-endian
// (00 80 → -32768, 00 00 00 80 → -2147483648). Size 0 reads a 4-byte IEEE single and widens it to
// double.
TEST(OdriveOperations, readsDecodeByTypeAndAskForTheirSize)
{
    const struct
    {
        const char *what;
        int size; // 0: float
        QByteArray stored;
        double expected;
    } cases[] = {
        {"unsigned byte", 1, bytes({0xFF}), 255},
        {"16 bits are signed", 2, bytes({0x00, 0x80}), -32768},
        {"16 bits", 2, bytes({0x34, 0x12}), 0x1234},
        {"32 bits are signed", 4, bytes({0xFF, 0xFF, 0xFF, 0xFF}), -1},
        {"32 bits, lowest", 4, bytes({0x00, 0x00, 0x00, 0x80}), -2147483648.0},
        {"only the first bytes count", 1, bytes({0x07, 0xFF, 0xFF, 0xFF}), 7},
        {"a single widened", 0, bytes({0x00, 0x00, 0xC0, 0x3F}), 1.5},
        {"0.091 as the motor stores it", 0, bytes({0x35, 0x5E, 0xBA, 0x3D}), 0.09099999815225601},
    };
    for (const auto &c : cases) {
        // A freshly connected rig per case starts with no packets and a count of zero, so exactly
        // one request can be checked.
        auto rig = OdriveRig::connected();
        rig->device.values[0x123] = c.stored;
        const double value = c.size == 0 ? rig->odrive.getFloat(0x123)
                                         : static_cast<double>(rig->odrive.getInt(0x123, c.size));
        EXPECT_EQ(value, c.expected) << c.what;

        // A read sends one packet asking for an acknowledgement and an answer of the read's size
        // (4 for a float). It carries an empty payload and the device's description CRC as
        // trailer, which connected() made the host know.
        const auto requests = rig->device.requests();
        ASSERT_EQ(requests.size(), 1u) << c.what;
        EXPECT_TRUE(requests[0].ackRequested);
        EXPECT_EQ(requests[0].endpointId, 0x123);
        EXPECT_EQ(requests[0].answerLength, c.size == 0 ? 4 : c.size) << c.what;
        EXPECT_TRUE(requests[0].payload.isEmpty());
        EXPECT_EQ(requests[0].trailer, rig->device.crc());
        EXPECT_EQ(rig->odrive.errorCount(), 0);
    }
}

// Writes send no acknowledgement request and expect no answer. They always carry four
// little-endian bytes: 300 → 2C 01 00 00, whatever the endpoint's width. 4294967297 (2^32+1) keeps
// only its low 32 bits → 01 00 00 00. Out-of-range doubles become single infinities, 00 00 80 7F
// and 00 00 80 FF.
TEST(OdriveOperations, writesAlwaysSendFourBytesAndWaitForNoAnswer)
{
    const struct
    {
        const char *what;
        bool isFloat;
        double value;
        QByteArray payload;
    } cases[] = {
        {"300 to a one-byte endpoint", false, 300, bytes({0x2C, 0x01, 0x00, 0x00})},
        {"-1", false, -1, bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"the low 32 bits of a wider value", false, 4294967297.0, bytes({0x01, 0x00, 0x00, 0x00})},
        {"1.5 as a single", true, 1.5, bytes({0x00, 0x00, 0xC0, 0x3F})},
        {"too large for a single", true, 1e300, bytes({0x00, 0x00, 0x80, 0x7F})},
        {"too small for a single", true, -1e300, bytes({0x00, 0x00, 0x80, 0xFF})},
    };
    for (const auto &c : cases) {
        auto rig = OdriveRig::connected();
        if (c.isFloat)
            rig->odrive.setFloat(0x45, c.value);
        else
            rig->odrive.setInt(0x45, static_cast<std::int64_t>(c.value));

        const auto requests = rig->device.requests();
        ASSERT_EQ(requests.size(), 1u) << c.what;
        EXPECT_FALSE(requests[0].ackRequested);
        EXPECT_EQ(requests[0].answerLength, 0);
        EXPECT_EQ(requests[0].payload.toHex(' '), c.payload.toHex(' ')) << c.what;
        // inTransfers at zero proves no IN transfer ran. The fake's stored value then shows what
        // the device received.
        EXPECT_EQ(rig->device.inTransfers, 0) << c.what;
        EXPECT_EQ(rig->device.values.value(0x45), c.payload) << c.what;
    }
}

// callFunction announces a 64-byte answer yet never reads it. The fake records the call by
// endpoint instead.
TEST(OdriveOperations, aCallAnnouncesSixtyFourBytesButReadsNothing)
{
    auto rig = OdriveRig::connected();
    rig->odrive.callFunction(0x304);
    const auto requests = rig->device.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].endpointId, 0x304);
    EXPECT_FALSE(requests[0].ackRequested);
    EXPECT_EQ(requests[0].answerLength, 64);
    EXPECT_TRUE(requests[0].payload.isEmpty());
    EXPECT_EQ(rig->device.inTransfers, 0);
    EXPECT_EQ(rig->device.calls, std::vector<std::uint16_t>{0x304});
}

// A read makes an OUT and an IN transfer and a write only an OUT, so three transfers in total,
// each with a 1000 ms time-out.
TEST(OdriveOperations, bothTransfersAreBoundedToOneSecond)
{
    auto rig = OdriveRig::connected();
    rig->device.values[7] = bytes({1});
    rig->odrive.getInt(7, 1);
    rig->odrive.setInt(7, 2);
    EXPECT_EQ(rig->device.timeouts, (std::vector<unsigned>{1000, 1000, 1000}));
}

// Answers are replaced raw, two-byte sequence echo included. Every short answer reads 0.0 and logs
// one line. Only answers lacking the full echo (one byte, or none) count as a failure; an echo
// with too few data bytes logs but is not counted.
TEST(OdriveOperations, answersShorterThanAsked)
{
    const struct
    {
        const char *what;
        QByteArray answer; // as sent, sequence echo included
        int size;          // 0: float
        int errorCount;
        QString line;
    } cases[] = {
        {"only the echo: no data, not a failure", bytes({0x81, 0x00}), 0, 0,
         "E:获取浮点数数据出现异常, error: Exception: 浮点数数据长度不足"},
        {"one byte: a counted failure", bytes({0x81}), 4, 1, "E:获取整数数据出现异常, error: Exception: 整数数据长度不足"},
        {"three data bytes for four", bytes({0x81, 0x00, 1, 2, 3}), 4, 0,
         "E:获取整数数据出现异常, error: Exception: 整数数据长度不足"},
        {"nothing at all: a counted failure", QByteArray(), 1, 1,
         "E:获取整数数据出现异常, error: Exception: 整数数据长度不足"},
    };
    for (const auto &c : cases) {
        // Chinese texts are used, so the expected lines show the localized operation and reason.
        auto rig = OdriveRig::connected(/*chinese=*/true);
        rig->device.values[9] = bytes({1, 2, 3, 4});
        rig->device.answerOverrides.push_back(c.answer);
        LogCapture log;
        const double value = c.size == 0 ? rig->odrive.getFloat(9) : static_cast<double>(rig->odrive.getInt(9, c.size));
        EXPECT_EQ(value, 0.0) << c.what;
        EXPECT_EQ(rig->odrive.errorCount(), c.errorCount) << c.what;
        EXPECT_EQ(log.lines(), QStringList{c.line}) << c.what;
    }
}

TEST(OdriveOperations, aReadThatKeepsFailingLogsItsTextOnceAndThenACount)
{
    // A device whose answers come short fails every read of every status update: the log gets
    // the failure with its text once, and a count when the reads answer again.
    auto rig = OdriveRig::connected();
    // One stored byte cannot make a 4-byte float, so each read of 9 fails as too short. Endpoint 7
    // holds a full float.
    rig->device.values[9] = bytes({1});
    rig->device.values[7] = bytes({1, 0, 0, 0});
    LogCapture log;
    // The connection must still be open after these 160 failures, or the later read of 7 could not
    // succeed.
    for (int i = 0; i < 160; ++i)
        EXPECT_EQ(rig->odrive.getFloat(9), 0.0);
    const QString line = QStringLiteral("E:Exception encountered while retrieving float data, error: Exception: "
                                        "answer too short for a float");
    EXPECT_EQ(log.lines(), QStringList{line});
    // 01 00 00 00 is the smallest positive subnormal single, so it is nonzero. Its success ends
    // the run of failures and emits the summary, 160 failures minus the one already told = 159.
    EXPECT_NE(rig->odrive.getFloat(7), 0.0);
    EXPECT_EQ(log.lines(), (QStringList{line, line + QStringLiteral(" (repeated 159 times)")}));
    // A later failure is a new one, told again.
    EXPECT_EQ(rig->odrive.getFloat(9), 0.0);
    EXPECT_EQ(log.lines().size(), 3);
    EXPECT_EQ(log.lines().last(), line);
}

// One transfer error gives three lines in order. A warning names the libusb error, then the
// transfer-level error and the operation's error both carry the return code. Only one failure is
// counted.
TEST(OdriveFailures, aTransferErrorLogsThreeLinesInOrder)
{
    const struct
    {
        const char *what;
        bool chinese;
        bool out; // the OUT transfer fails, else the IN transfer
        int code;
        QStringList lines;
    } cases[] = {
        {"OUT, English", false, true, -7,
         {"W:Failed to send USB data(ret=-7), error: LIBUSB_ERROR_TIMEOUT",
          "E:Exception encountered while sending/receiving USB data, error: Exception: Exception encountered while "
          "sending/receiving USB data(ret=-7)",
          "E:Exception encountered while retrieving float data, error: Exception: Exception encountered while "
          "sending/receiving USB data(ret=-7)"}},
        {"IN, English", false, false, -9,
         {"W:Failed to receive USB data(ret=-9), error: LIBUSB_ERROR_PIPE",
          "E:Exception encountered while sending/receiving USB data, error: Exception: Exception encountered while "
          "sending/receiving USB data(ret=-9)",
          "E:Exception encountered while retrieving float data, error: Exception: Exception encountered while "
          "sending/receiving USB data(ret=-9)"}},
        {"OUT, Chinese", true, true, -1,
         {"W:发送USB数据出现错误(ret=-1), error: LIBUSB_ERROR_IO",
          "E:收发USB数据出现异常, error: Exception: 收发USB数据出现异常(ret=-1)",
          "E:获取浮点数数据出现异常, error: Exception: 收发USB数据出现异常(ret=-1)"}},
    };
    for (const auto &c : cases) {
        auto rig = OdriveRig::connected(c.chinese);
        rig->device.values[2] = bytes({0, 0, 0x80, 0x3F});
        (c.out ? rig->device.outResults : rig->device.inResults).push_back(c.code);
        LogCapture log;
        EXPECT_EQ(rig->odrive.getFloat(2), 0.0) << c.what;
        EXPECT_EQ(log.lines(), c.lines) << c.what;
        EXPECT_EQ(rig->odrive.errorCount(), 1) << c.what;
    }
}

// Every operation logs the shared transfer line first. The second line names the operation, so
// only that one is compared.
TEST(OdriveFailures, eachOperationNamesItselfInItsLine)
{
    const struct
    {
        std::function<void(ODrive &)> run;
        QString line;
    } cases[] = {
        {[](ODrive &o) { o.getInt(3, 4); }, "E:Exception encountered while retrieving int data, error: Exception: ODrive not connected"},
        {[](ODrive &o) { o.setInt(3, 1); }, "E:Exception encountered while setting int data, error: Exception: ODrive not connected"},
        {[](ODrive &o) { o.setFloat(3, 1); }, "E:Exception encountered while setting float data, error: Exception: ODrive not connected"},
        {[](ODrive &o) { o.callFunction(3); }, "E:Exception encountered while calling function, error: Exception: ODrive not connected"},
    };
    for (const auto &c : cases) {
        OdriveRig rig; // never connected
        LogCapture log;
        c.run(rig.odrive);
        const QStringList lines = log.lines();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[1], c.line);
    }
}

// A CRC with all 16 bits flipped can never match the device's, so the device drops every request.
TEST(OdriveFailures, theRequestAfterTheSixthFailureClosesTheConnection)
{
    // A host whose description CRC is stale: the device drops every request, each read waits out
    // its time-out.
    auto rig = OdriveRig::connected();
    const std::uint16_t stale = rig->device.crc() ^ 0xFFFF;
    rig->device.values[2] = bytes({0, 0, 0x80, 0x3F});
    rig->odrive.setJsonCrc(stale);
    // Each stale read is a counted failure: five reads, count 1 to 5.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(rig->odrive.getFloat(2), 0.0);
        EXPECT_EQ(rig->odrive.errorCount(), i);
    }
    // Successes do not reset the count.
    rig->odrive.setJsonCrc(rig->device.crc());
    EXPECT_EQ(rig->odrive.getFloat(2), 1.0);
    // A successful read leaves the count at 5, so failures accumulate across successes.
    EXPECT_EQ(rig->odrive.errorCount(), 5);
    rig->odrive.setJsonCrc(stale);
    EXPECT_EQ(rig->odrive.getFloat(2), 0.0);
    EXPECT_EQ(rig->odrive.errorCount(), 6);
    // Seven packets went out: five stale, one good and the sixth stale, so none had been withheld
    // yet.
    ASSERT_EQ(rig->device.packets.size(), 7u);
    EXPECT_TRUE(rig->odrive.isConnected());

    LogCapture log;
    // Snapshotting the journal isolates what the closing request adds.
    const QStringList before = rig->device.journal;
    EXPECT_EQ(rig->odrive.getFloat(2), 0.0);
    // With six failures counted, the next request sends nothing. It releases interface 2, closes
    // the handle and resets the count to zero, while still logging as a short answer.
    EXPECT_EQ(rig->device.packets.size(), 7u); // nothing sent
    EXPECT_FALSE(rig->odrive.isConnected());
    EXPECT_EQ(rig->odrive.errorCount(), 0);
    EXPECT_EQ(rig->device.journal.mid(before.size()), (QStringList{"release 2", "close"}));
    EXPECT_EQ(log.lines(), QStringList{"E:Exception encountered while retrieving float data, error: Exception: "
                                       "answer too short for a float"});

    // Closed: the next request fails as not connected, and counts again from one.
    EXPECT_EQ(rig->odrive.getFloat(2), 0.0);
    // The not-connected failure after closing is the first of a new count.
    EXPECT_EQ(rig->odrive.errorCount(), 1);
    // The sequence number and the CRC survive.
    EXPECT_EQ(rig->odrive.jsonCrc(), stale);
    EXPECT_EQ(rig->odrive.seqNo(), 0x88); // the closing request took no number
}

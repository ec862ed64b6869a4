/*
 * Drives AspepReceiver directly with hand-built chunks and records what it reports to its
 * listener. Each feed appends bytes and then runs parse, the same order in which live data would
 * arrive. A ManualClock makes the one-second wait for an incomplete payload exact, and LogCapture
 * lets the checks compare the logged texts. The cases cover splitting, framing limits taken from
 * the beacon, fault handling that clears the buffer, errors raised from a payload handler, bounded
 * storage, and parse runs started from inside a listener.
 */
#include "protocol/aspep_receiver.h"

#include "common/clock.h"
#include "protocol/mcp_dispatch.h"
#include "transport/transport_types.h"
#include "protocol/protocol_test_support.h"
#include "protocol/response_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace rv;
using rv::test::bytes;
using rv::test::dataPacket;
using rv::test::LogCapture;
using rv::test::response;

namespace {

// Records the receiver's events as short texts: "beacon", "ping", "payload 10 [..]", "nack 3",
// "fault".
class Recorder : public AspepReceiverListener
{
public:
    QStringList events;
    // An optional hook that gives the payload reply; a returned string is an error that the
    // receiver logs, and parsing goes on after it.
    std::function<std::optional<QString>(int, const QByteArray &)> onPayloadFn;

    void onBeacon(const aspep::Beacon &) override { events << QStringLiteral("beacon"); }
    void onPing() override { events << QStringLiteral("ping"); }
    std::optional<QString> onPayload(int type, const QByteArray &payload) override
    {
        events << QStringLiteral("payload %1 %2").arg(type).arg(byteListText(payload));
        // With no hook installed, every payload counts as handled without error.
        return onPayloadFn ? onPayloadFn(type, payload) : std::nullopt;
    }
    void onNack(int code) override { events << QStringLiteral("nack %1").arg(code); }
    void onFault() override { events << QStringLiteral("fault"); }
};

class AspepReceiverTest : public ::testing::Test
{
protected:
    // Appending and then parsing is the order a transport chunk takes. Appending alone would
    // buffer the bytes without producing any event.
    void feed(const QByteArray &chunk)
    {
        receiver.append(chunk);
        receiver.parse();
    }

    LogCapture log;
    ManualClock clock;
    Recorder recorder;
    // Declared after clock and recorder because members are built in declaration order and the
    // receiver is handed both. true selects the Chinese log texts that the checks below match.
    AspepReceiver receiver{clock, DwLocalizations(true), recorder};
};

// Prefix of the debug line logged each time a parse finds a payload incomplete. The received and
// announced counts follow it in parentheses.
const QString kWaitMore = QStringLiteral("D:等待更多数据, 暂不处理");

} // namespace

TEST_F(AspepReceiverTest, startsWithTheDocumentedInitialFields)
{
    EXPECT_EQ(receiver.aspepTlState(), AspepTlState::waitingPacket);
    EXPECT_EQ(receiver.rxPacketType(), 0xFFFF);
    EXPECT_EQ(receiver.rxPacketLen(), 0);
    EXPECT_FALSE(receiver.waitingMoreData());
    EXPECT_EQ(receiver.waitMoreDataSinceMs(), clock.nowMs());
    // The beacon defaults equal what the host's own beacon decodes to in the codec checks: version
    // 2, sync sizes of 256 and async size of 2048.
    EXPECT_EQ(receiver.beaconVersion(), 2);
    EXPECT_EQ(receiver.beaconCrc(), 0);
    EXPECT_EQ(receiver.syncRxSize(), 256);
    EXPECT_EQ(receiver.syncTxSize(), 256);
    EXPECT_EQ(receiver.asyncSize(), 2048);
}

TEST_F(AspepReceiverTest, threeBufferedBytesDoNothingAndTheFourthTriggersParsing)
{
    const QByteArray ping = test::motorPing();
    feed(ping.left(3));
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_EQ(receiver.bufferedBytes(), 3);
    feed(ping.mid(3));
    EXPECT_EQ(recorder.events, QStringList{"ping"});
    EXPECT_EQ(receiver.bufferedBytes(), 0);
}

TEST_F(AspepReceiverTest, headerSplitAcrossChunksIsReassembled)
{
    const QByteArray packet = response(bytes({0x05, 0x11, 0x30}));
    for (char b : packet)
        feed(QByteArray(1, b));
    EXPECT_EQ(recorder.events, QStringList{"payload 10 [5, 17, 48]"});
    EXPECT_EQ(receiver.aspepTlState(), AspepTlState::waitingPacket);
}

TEST_F(AspepReceiverTest, pingFollowedByAResponseInOneChunkIsDeliveredInTheSameRun)
{
    receiver.append(test::motorPing() + response(bytes({0x00, 0x19, 0x00})));
    receiver.parse();
    EXPECT_EQ(recorder.events, (QStringList{"ping", "payload 10 [0, 25, 0]"}));
}

// Timeline: the wait starts at 0, 400 ms later 5 more bytes arrive (2 + 5 = 7 of 10), and at 1000
// ms the limit is reached but not passed, so the last 3 bytes still complete the packet.
TEST_F(AspepReceiverTest, responseSplitInThreeChunksWithinASecondIsDeliveredOnceAfterTheLast)
{
    const QByteArray packet = response(QByteArray(10, '\x07'));
    feed(packet.left(6)); // header + 2 payload bytes
    clock.advanceMs(400);
    feed(packet.mid(6, 5));
    clock.advanceMs(600); // exactly one second after the wait began: still waiting
    EXPECT_TRUE(recorder.events.isEmpty());
    feed(packet.mid(11));
    EXPECT_EQ(recorder.events, QStringList{"payload 10 [7, 7, 7, 7, 7, 7, 7, 7, 7, 7]"});
    EXPECT_FALSE(receiver.waitingMoreData());

    const QStringList lines = log.lines();
    // One wait line is logged per incomplete parse, carrying the payload byte count seen at that
    // moment.
    EXPECT_EQ(lines.filter(QStringLiteral("等待更多数据")),
              (QStringList{kWaitMore + "(recvd=2, len=10)", kWaitMore + "(recvd=7, len=10)"}));
}

// The timeout is only checked when bytes arrive. The one byte fed at 1001 ms is counted first,
// which is why the log says recvd=3 before everything is dropped.
TEST_F(AspepReceiverTest, payloadIncompleteForMoreThanASecondIsAFault)
{
    const QByteArray packet = response(QByteArray(10, '\x07'));
    feed(packet.left(6));
    clock.advanceMs(1001);
    feed(packet.mid(6, 1)); // any arrival triggers the check
    EXPECT_EQ(recorder.events, QStringList{"fault"});
    EXPECT_EQ(receiver.bufferedBytes(), 0);
    EXPECT_FALSE(receiver.waitingMoreData());
    EXPECT_EQ(receiver.aspepTlState(), AspepTlState::waitingPacket);
    EXPECT_EQ(log.count(QStringLiteral("W:等待更多数据超时(recvd=3, len=10)")), 1);
}

// The expected sizes follow (field + 1) × 32 for the sync sizes and field × 64 for async: rx 5
// gives 192, tx 0 gives 32, and async 10 gives 640.
TEST_F(AspepReceiverTest, beaconFieldsAreStoredAndTxsZeroLimitsResponsesTo32Bytes)
{
    feed(aspep::headerBytes(aspep::encodeBeacon(3, 1, 5, 0, 10)));
    EXPECT_EQ(recorder.events, QStringList{"beacon"});
    EXPECT_EQ(receiver.beaconVersion(), 3);
    EXPECT_EQ(receiver.beaconCrc(), 1);
    EXPECT_EQ(receiver.syncRxSize(), 192);
    EXPECT_EQ(receiver.syncTxSize(), 32);
    EXPECT_EQ(receiver.asyncSize(), 640);

    // 30 + 2 = 32 bytes is exactly the sync-tx limit, so the payload is delivered and the count
    // becomes 2 (beacon plus payload).
    feed(response(QByteArray(30, '\x01') + bytes({0x19, 0x00})));
    EXPECT_EQ(recorder.events.size(), 2);

    recorder.events.clear();
    // 31 + 2 = 33 bytes is one over the limit, so the header alone is enough to fault without
    // waiting for the payload.
    feed(response(QByteArray(31, '\x01') + bytes({0x19, 0x00})) + test::motorPing());
    EXPECT_EQ(recorder.events, QStringList{"fault"});
    EXPECT_EQ(receiver.bufferedBytes(), 0); // the PING behind it went with the buffer
    EXPECT_EQ(receiver.rxPacketLen(), 0);
    EXPECT_EQ(receiver.aspepTlState(), AspepTlState::waitingPacket);
    EXPECT_EQ(log.count(QStringLiteral("W:数据包大小(type: 10, len: 33)错误")), 1);
}

TEST_F(AspepReceiverTest, dataPacketsAreLimitedByTheAsyncSize)
{
    // Async field 1 × 64 allows DATA payloads of up to 64 bytes, so 64 passes and 65 faults.
    feed(aspep::headerBytes(aspep::encodeBeacon(2, 0, 7, 7, 1))); // async 64 bytes
    recorder.events.clear();
    feed(dataPacket(QByteArray(64, '\x02')));
    EXPECT_EQ(recorder.events.size(), 1);
    feed(dataPacket(QByteArray(65, '\x02')));
    EXPECT_EQ(recorder.events.last(), QStringLiteral("fault"));
    EXPECT_EQ(log.count(QStringLiteral("W:数据包大小(type: 9, len: 65)错误")), 1);
}

// Each NACK is reported with its code, and the PING behind it is still parsed, so a NACK does not
// clear the buffer. Codes 3 and 0xEE are both expected to log the "no error" text.
TEST_F(AspepReceiverTest, nackLogsTheTextOfItsCodeAndCountsAFault)
{
    struct Case
    {
        int code;
        const char *zh;
        const char *en;
    };
    const Case cases[] = {{1, "包类型错误", "Bad packet type"},     {2, "包大小错误", "Bad packet size"},
                          {3, "无错误", "No error"},                {4, "头部CRC错误", "Bad packet CRC header"},
                          {5, "CRC数据错误", "Bad packet CRC data"}, {0xEE, "无错误", "No error"}};
    // A second receiver with English texts writes to the same captured log, so one lookup can
    // check both languages for each code.
    Recorder english;
    AspepReceiver en(clock, DwLocalizations(false), english);
    for (const Case &c : cases) {
        recorder.events.clear();
        feed(test::nack(c.code) + test::motorPing());
        EXPECT_EQ(recorder.events, (QStringList{QStringLiteral("nack %1").arg(c.code), "ping"})) << c.code;
        en.append(test::nack(c.code));
        en.parse();
        const QStringList lines = log.lines();
        EXPECT_TRUE(lines.contains(QStringLiteral("W:收到NACK(error: ") + QString::fromUtf8(c.zh) + ")")) << c.code;
        EXPECT_TRUE(lines.contains(QStringLiteral("W:NACK received(error: ") + QString::fromUtf8(c.en) + ")")) << c.code;
        // Clearing the log between cases keeps contains() from matching a line left by an earlier
        // code.
        DebugLogger::clear();
    }
}

// A header with a valid CRC but an unhandled type is skipped without any listener event or
// warning. The receiver still keeps the type it read.
TEST_F(AspepReceiverTest, unknownTypeWithValidCrcIsDroppedWithoutAFault)
{
    feed(aspep::headerBytes(aspep::withHeaderCrc(0x3)) + test::motorPing());
    EXPECT_EQ(recorder.events, QStringList{"ping"});
    EXPECT_EQ(receiver.rxPacketType(), 6);
    EXPECT_TRUE(log.matching(QStringLiteral("W:")).isEmpty());
}

// A bad header clears the whole buffer, PING included. That is why the logged len is 8 here (4 +
// 4) but 4 in the English case, which feeds the bad header alone.
TEST_F(AspepReceiverTest, badHeaderCrcClearsTheWholeBufferAndCountsOneFault)
{
    feed(test::badHeader() + test::motorPing());
    EXPECT_EQ(recorder.events, QStringList{"fault"});
    EXPECT_EQ(receiver.bufferedBytes(), 0);
    EXPECT_EQ(log.count(QStringLiteral("W:头部CRC错误!(header: [6, 0, 0, 112], len: 8)")), 1);
}

TEST_F(AspepReceiverTest, englishLogsTheReasonInEnglish)
{
    Recorder english;
    AspepReceiver en(clock, DwLocalizations(false), english);
    en.append(test::badHeader());
    en.parse();
    EXPECT_EQ(log.count(QStringLiteral("W:Header CRC error!(header: [6, 0, 0, 112], len: 4)")), 1);
}

// The registry-backed dispatch returns an error string for a one-byte response. The receiver logs
// it and then still delivers the PING that follows.
TEST_F(AspepReceiverTest, anErrorFromTheMcpLayerIsLoggedAndParsingGoesOn)
{
    ResponseRegistry registry(clock, DwLocalizations(true));
    recorder.onPayloadFn = [&](int type, const QByteArray &payload) {
        return dispatchMcpPayload(type, payload, registry, {}, DwLocalizations(true));
    };
    feed(response(bytes({0x19})) + test::motorPing());
    EXPECT_EQ(recorder.events, (QStringList{"payload 10 [25]", "ping"}));
    EXPECT_EQ(log.count(QStringLiteral("W:处理数据出错, error: RangeError: a response of 1 bytes has no 2-byte header echo")), 1);
}

// An exception thrown from the listener is caught and its what() text is logged in the same format
// as a returned error.
TEST_F(AspepReceiverTest, anExceptionThrownByAHandlerIsReportedTheSameWay)
{
    recorder.onPayloadFn = [](int, const QByteArray &) -> std::optional<QString> {
        throw std::out_of_range("index 7 out of range");
    };
    feed(response(bytes({0x00, 0x19, 0x00})) + test::motorPing());
    EXPECT_EQ(recorder.events.last(), QStringLiteral("ping"));
    EXPECT_EQ(log.count(QStringLiteral("W:处理数据出错, error: index 7 out of range")), 1);
}

TEST_F(AspepReceiverTest, zeroLengthPayloadIsDeliveredEmpty)
{
    feed(response(QByteArray()));
    EXPECT_EQ(recorder.events, QStringList{"payload 10 []"});
}

// Each pair is a 270-byte DATA packet (4 + 266) and a 9-byte response (4 + 5), fed in 97-byte
// chunks, so 2000 events are expected. The storage bound is twice the largest packet plus one
// chunk: 2 × 367 = 734.
TEST_F(AspepReceiverTest, aLongStreamInSmallChunksKeepsStorageBounded)
{
    // At debug level a line would be logged per chunk for about 280 kB of input.
    DebugLogger::resetLevel(LogLevel::Info); // no line per chunk for 300 kB
    QByteArray stream;
    for (int i = 0; i < 1000; ++i)
        stream += dataPacket(QByteArray(266, static_cast<char>(i))) + response(bytes({1, 2, 0, 0x11, 0x30}));
    qsizetype maxStorage = 0;
    for (qsizetype at = 0; at < stream.size(); at += 97) {
        feed(stream.mid(at, 97));
        maxStorage = std::max(maxStorage, receiver.storageBytes());
    }
    EXPECT_EQ(recorder.events.size(), 2000);
    EXPECT_EQ(receiver.bufferedBytes(), 0);
    EXPECT_LT(maxStorage, 2 * (270 + 97));
}

// The inner parse must return at once. Its PINGs stay buffered and are consumed by the outer run
// after both payloads, which gives the event order checked below.
TEST_F(AspepReceiverTest, aRunStartedInsideAListenerCallReturnsAtOnce)
{
    int nested = 0;
    recorder.onPayloadFn = [&](int, const QByteArray &) -> std::optional<QString> {
        receiver.append(test::motorPing()); // bytes arriving while a handler runs
        receiver.parse();                   // must not consume underneath the outer run
        ++nested;
        return std::nullopt;
    };
    feed(response(bytes({0, 0x19, 0})) + response(bytes({0, 0x21, 0})));
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(recorder.events,
              (QStringList{"payload 10 [0, 25, 0]", "payload 10 [0, 33, 0]", "ping", "ping"}));
}

TEST_F(AspepReceiverTest, resetStateReturnsToWaitingPacketAndKeepsTheBuffer)
{
    // The 4 header bytes are consumed and 2 payload bytes stay buffered. resetState changes only
    // the state and leaves those 2 bytes in place.
    feed(response(QByteArray(10, '\x01')).left(6));
    ASSERT_EQ(receiver.aspepTlState(), AspepTlState::waitingPayload);
    receiver.resetState();
    EXPECT_EQ(receiver.aspepTlState(), AspepTlState::waitingPacket);
    EXPECT_EQ(receiver.bufferedBytes(), 2);
}

/*
 * Tests ResponseRegistry and dispatchMcpPayload. A response payload ends in a 2-byte echo that
 * names the request's code and sequence, and the registry hands the bytes before it to the handler
 * registered for that pair. The fixture's ManualClock lets each test place a response or a sweep
 * just before, at or after the two-second limit, and LogCapture checks the exact warning lines in
 * the Chinese and English texts. Data packets take their own path, which splits off a timestamp
 * and a trailer for the DataLogCallback. The text helpers for durations, timeout suffixes and
 * state names are checked on their own.
 */
#include "protocol/mcp_dispatch.h"
#include "protocol/protocol_text.h"
#include "protocol/response_registry.h"

#include "common/clock.h"
#include "protocol/protocol_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace rv;
using rv::test::bytes;
using rv::test::LogCapture;

namespace {

// Every test gets a fresh registry; ui built with true gives the Chinese log texts the warnings
// below are matched against, and englishTexts builds a false one for English.
class ResponseDispatchTest : public ::testing::Test
{
protected:
    // Dispatches a response payload (data, status, then the 2-byte echo).
    std::optional<QString> respond(const QByteArray &payload)
    {
        // nullopt means handled or only warned about; a payload shorter than its 2-byte echo
        // returns an error text instead, as responseShorterThanItsEchoIsAnError shows.
        return dispatchMcpPayload(aspep::kResponse, payload, registry, onDataLog, ui);
    }
    ResponseHandler recordInto(std::vector<QByteArray> &calls)
    {
        // Captures the vector by reference and appends whatever the registry passes, which is an
        // empty array when a sweep times the entry out.
        return [&calls](const QByteArray &r) { calls.push_back(r); };
    }

    // Collects each emitted line as a level letter, a colon and the text, e.g. "W:" for warnings
    // and "V:" for verbose.
    LogCapture log;
    ManualClock clock;
    DwLocalizations ui{true};
    ResponseRegistry registry{clock, ui};
    DataLogCallback onDataLog;
};

} // namespace

TEST(DurationText, printsHoursMinutesSecondsAndSixDecimals)
{
    // Input is milliseconds; hours are unpadded, minutes and seconds take two digits, and six
    // fractional digits follow, so 3'723'004 ms is 1 h 2 min 3.004 s.
    EXPECT_EQ(durationText(0), "0:00:00.000000");
    EXPECT_EQ(durationText(2000), "0:00:02.000000");
    EXPECT_EQ(durationText(1900), "0:00:01.900000");
    EXPECT_EQ(durationText(3'723'004), "1:02:03.004000");
    EXPECT_EQ(durationText(-500), "-0:00:00.500000");
}

TEST(TimeoutSuffix, printsCodeSequenceElapsedAndLimit)
{
    // The last field is always the fixed 2 s limit, and the int extremes show code and sequence
    // printed as signed decimals.
    EXPECT_EQ(ResponseRegistry::timeoutSuffix(16, 3, 2000), "(cmd: 16, hash: 3, diff: 0:00:02.000000, timeout: 0:00:02.000000)");
    EXPECT_EQ(ResponseRegistry::timeoutSuffix(-2147483647 - 1, 2147483647, -7'384'001),
              "(cmd: -2147483648, hash: 2147483647, diff: -2:03:04.001000, timeout: 0:00:02.000000)");
}

TEST(StateText, printsTypeDotValue)
{
    EXPECT_EQ(stateText(AspepState::aspepIdle), "ASPEP_sm_type.aspepIdle");
    EXPECT_EQ(stateText(AspepState::aspepConfigured), "ASPEP_sm_type.aspepConfigured");
    EXPECT_EQ(stateText(AspepState::aspepConnected), "ASPEP_sm_type.aspepConnected");
    EXPECT_EQ(stateText(AspepTlState::waitingPayload), "ASPEP_TL_sm_type.waitingPayload");
}

TEST_F(ResponseDispatchTest, responseIsMatchedByItsLastTwoBytesAndTheEchoIsRemoved)
{
    std::vector<QByteArray> calls;
    // The echo 0x11 0x30 names code 0x010 and sequence 3; the sequence is the high nibble of the
    // last byte, as 0x11 0x20 names sequence 2 further down.
    registry.registerHandler(0x010, 3, recordInto(calls));
    EXPECT_EQ(respond(bytes({0x2A, 0x00, 0x00, 0x11, 0x30})), std::nullopt);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], bytes({0x2A, 0x00, 0x00}));
    EXPECT_FALSE(registry.contains(0x010, 3));
    EXPECT_TRUE(registry.entries().contains(0x010)); // the code's map stays
}

TEST_F(ResponseDispatchTest, startMotorResponseGivesTheHandlerTheStatusAlone)
{
    std::vector<QByteArray> calls;
    registry.registerHandler(0x018, 0, recordInto(calls));
    respond(bytes({0x00, 0x19, 0x00}));
    ASSERT_EQ(calls.size(), 1u);
    // 0x19 0x00 names code 0x018 with sequence 0, leaving only the status byte 0x00 for the
    // handler.
    EXPECT_EQ(calls[0], bytes({0x00}));
}

TEST_F(ResponseDispatchTest, userCommandResponsesGoToCode0x100Sequence0)
{
    std::vector<QByteArray> calls;
    registry.registerHandler(0x100, 0, recordInto(calls));
    respond(bytes({0x04, 0x01, 0x01}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], bytes({0x04}));
}

TEST_F(ResponseDispatchTest, responseAt1900MsReachesItsHandler)
{
    std::vector<QByteArray> calls;
    registry.registerHandler(0x010, 3, recordInto(calls));
    clock.advanceMs(1900);
    respond(bytes({0x00, 0x11, 0x30}));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ResponseDispatchTest, responseAtTwoSecondsIsDroppedAndItsHandlerNeverCalled)
{
    std::vector<QByteArray> calls;
    registry.registerHandler(0x010, 3, recordInto(calls));
    // At exactly 2000 ms dispatch already treats the response as late, while a sweep only fires
    // once more than 2000 ms have passed.
    clock.advanceMs(2000);
    respond(bytes({0x00, 0x11, 0x30}));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(registry.contains(0x010, 3));
    EXPECT_EQ(log.count("W:响应超时(cmd: 16, hash: 3, diff: 0:00:02.000000, timeout: 0:00:02.000000)"), 1);
    // Nor does the sweep report it again.
    clock.advanceMs(5000);
    registry.sweep();
    EXPECT_TRUE(calls.empty());
}

TEST_F(ResponseDispatchTest, unansweredRequestGetsAnEmptyResponseFromTheFirstSweepPastTwoSeconds)
{
    std::vector<QByteArray> calls;
    registry.registerHandler(0x018, 0, recordInto(calls));
    clock.advanceMs(2000);
    registry.sweep(); // exactly two seconds: not yet
    EXPECT_TRUE(calls.empty());
    clock.advanceMs(1);
    // At 2001 ms the sweep calls the handler once with an empty array, removes the pair but keeps
    // code 0x018's map, and logs the 2.001 s diff; a further sweep calls nothing.
    registry.sweep();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].isEmpty());
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_TRUE(registry.entries().contains(0x018));
    EXPECT_EQ(log.count("W:响应超时(cmd: 24, hash: 0, diff: 0:00:02.001000, timeout: 0:00:02.000000)"), 1);
    registry.sweep();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ResponseDispatchTest, twoUserCommandsBackToBackShareOneEntry)
{
    std::vector<QByteArray> first, second;
    registry.registerHandler(0x100, 0, recordInto(first));
    // Registering the same pair again replaces the first handler, so first is never called.
    registry.registerHandler(0x100, 0, recordInto(second));
    respond(bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}));
    // The first response used up the only entry, so this one finds code 0x100's map without
    // sequence 0 and the warning carries both cmd and hash.
    respond(bytes({0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}));
    EXPECT_TRUE(first.empty());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], bytes({0x01, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(log.count("W:没有响应处理回调(cmd: 256, hash: 0)"), 1);
}

TEST_F(ResponseDispatchTest, registeringAgainRefreshesTheTime)
{
    std::vector<QByteArray> calls;
    registry.registerHandler(0x100, 0, recordInto(calls));
    clock.advanceMs(1500);
    // Re-registering at 1500 ms restarts the timer, so the response at 3000 ms is only 1500 ms
    // old.
    registry.registerHandler(0x100, 0, recordInto(calls));
    clock.advanceMs(1500);
    respond(bytes({0x00, 0x01, 0x01}));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ResponseDispatchTest, responsesWithoutAnEntryAreLoggedWithCodeOrSequence)
{
    // With no map for code 0x018 the warning names only cmd; once code 0x010 has a map, a miss on
    // sequence 2 adds the hash.
    respond(bytes({0x00, 0x19, 0x00}));
    EXPECT_EQ(log.count("W:没有响应处理回调(cmd: 24)"), 1);
    registry.registerHandler(0x010, 1, {});
    respond(bytes({0x00, 0x11, 0x20}));
    EXPECT_EQ(log.count("W:没有响应处理回调(cmd: 16, hash: 2)"), 1);
}

TEST_F(ResponseDispatchTest, englishTexts)
{
    DwLocalizations en(false);
    ResponseRegistry r(clock, en);
    // Calling dispatch with code and sequence skips echo parsing; the 2500 ms sweep then logs its
    // diff in English.
    r.dispatch(0x018, 0, {});
    r.registerHandler(0x018, 0, {});
    clock.advanceMs(2500);
    r.sweep();
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains("W:No available response handler(cmd: 24)"));
    EXPECT_TRUE(lines.contains("W:Response timeout(cmd: 24, hash: 0, diff: 0:00:02.500000, timeout: 0:00:02.000000)"));
}

TEST_F(ResponseDispatchTest, anEntryTheHandlerRegistersUnderTheSamePairIsRemovedWithIt)
{
    bool innerCalled = false;
    registry.registerHandler(0x100, 0, [&](const QByteArray &) {
        registry.registerHandler(0x100, 0, [&](const QByteArray &) { innerCalled = true; });
    });
    // The entry added inside the handler goes with the one being dispatched, so the pair is gone
    // and the inner handler never runs.
    respond(bytes({0x00, 0x01, 0x01}));
    EXPECT_FALSE(registry.contains(0x100, 0));
    EXPECT_FALSE(innerCalled);
}

TEST_F(ResponseDispatchTest, aSweptHandlerMayRegisterAgainAndKeepsItsNewEntry)
{
    int timeouts = 0;
    registry.registerHandler(0x010, 2, [&](const QByteArray &r) {
        if (r.isEmpty()) {
            ++timeouts;
            registry.registerHandler(0x010, 2, [&](const QByteArray &) {});
            registry.registerHandler(0x020, 0, {}); // a new code while the sweep walks the map
        }
    });
    clock.advanceMs(2001);
    // Unlike dispatch, entries a handler adds during a sweep survive it, both for the swept pair
    // and for a new code added while the map is being walked.
    registry.sweep();
    EXPECT_EQ(timeouts, 1);
    EXPECT_TRUE(registry.contains(0x010, 2));
    EXPECT_TRUE(registry.contains(0x020, 0));
}

TEST_F(ResponseDispatchTest, entriesKeepInsertionOrder)
{
    registry.registerHandler(0x100, 0, {});
    registry.registerHandler(0x010, 5, {});
    registry.registerHandler(0x010, 1, {});
    registry.registerHandler(0x008, 0, {});
    // Codes keep registration order rather than numeric order, and a second sequence under 0x010
    // joins that code's existing map.
    EXPECT_EQ(registry.entries().keys(), (std::vector<int>{0x100, 0x010, 0x008}));
    EXPECT_EQ(registry.entries().at(0x010).keys(), (std::vector<int>{5, 1}));
}

TEST_F(ResponseDispatchTest, responseShorterThanItsEchoIsAnError)
{
    // Empty and one-byte payloads cannot hold the echo and return an error text; two bytes are
    // just an echo with nothing to pass on.
    EXPECT_TRUE(respond(QByteArray()).has_value());
    EXPECT_TRUE(respond(bytes({0x19})).has_value());
    EXPECT_FALSE(respond(bytes({0x19, 0x00})).has_value());
}

TEST_F(ResponseDispatchTest, dataLogRecordsSplitIntoTimestampDataAndTrailer)
{
    struct Record
    {
        quint32 timestamp;
        quint16 trailer;
        QByteArray data;
    };
    std::vector<Record> records;
    onDataLog = [&](quint32 t, quint16 w, const QByteArray &d) { records.push_back({t, w, d}); };

    // Five bytes cannot hold the 4-byte timestamp and 2-byte trailer, so nothing is recorded and
    // the bytes are logged in decimal.
    dispatchMcpPayload(aspep::kData, bytes({1, 2, 3, 4, 5}), registry, onDataLog, ui);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(log.count("W:收到的DataLog数据不正确(rxPacket: [1, 2, 3, 4, 5])"), 1);

    // Both fields are little-endian: 78 56 34 12 is 0x12345678 and CD AB is 0xABCD, and six bytes
    // leave no data.
    dispatchMcpPayload(aspep::kData, bytes({0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB}), registry, onDataLog, ui);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].timestamp, 0x12345678u);
    EXPECT_EQ(records[0].trailer, 0xABCD);
    EXPECT_TRUE(records[0].data.isEmpty());

    dispatchMcpPayload(aspep::kData, bytes({0xFF, 0xFF, 0xFF, 0xFF, 9, 8, 7, 0x01, 0x80}), registry, onDataLog, ui);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].timestamp, 0xFFFFFFFFu);
    EXPECT_EQ(records[1].trailer, 0x8001);
    EXPECT_EQ(records[1].data, bytes({9, 8, 7}));
}

TEST_F(ResponseDispatchTest, verboseLineShowsThePayload)
{
    respond(bytes({0x00, 0x19, 0x00}));
    // Type 0xA is shown as 10 and each byte in decimal, 0x19 being 25.
    EXPECT_EQ(log.count("V:_dataFromMotor(rxPacketType: 10, rxPacketLen: 3, rxPacket: [0, 25, 0])"), 1);
}

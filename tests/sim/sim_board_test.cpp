// The board's ASPEP side: handshake answers, framing across chunks, NACKs and board faults.
#include "sim_test_support.h"

using namespace rv::sim;
using namespace rv::sim::test;
using rv::aspep::framePayload;
using rv::aspep::hostBeacon;
using rv::aspep::hostPing;
using rv::aspep::kData;

namespace {

// A four-byte MCP request that serves as a well-formed data payload; the board answers it with a
// four-byte response payload, as the split-stream test expects.
const QByteArray kGetState = bytes({0x11, 0x00, 0x49, 0x00});

} // namespace

// The board answers with a lone 4-byte header and no payload. Its header CRC is checked before the
// fields are decoded, so that the size fields are read from a header the host would accept.
TEST_F(BoardFixture, beaconAnswerAnnouncesVersion2WithoutCrcAndRoomForTheParameterReply)
{
    // send returns each packet the board wrote for this input as its own vector entry.
    const auto out = send(hostBeacon());
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), 4);
    const std::uint32_t header = rv::aspep::readHeader(out[0].constData());
    ASSERT_TRUE(rv::aspep::headerCrcValid(header));
    EXPECT_EQ(rv::aspep::packetType(header), rv::aspep::kBeacon);
    const rv::aspep::Beacon fields = rv::aspep::decodeBeacon(header);
    EXPECT_EQ(fields.version, 2);
    EXPECT_EQ(fields.dataCrc, 0);
    EXPECT_EQ(fields.syncRxSize, 256);   // RXS 7
    EXPECT_EQ(fields.syncTxSize, 448);   // TXS 13: the 419-byte parameter reply fits
    EXPECT_EQ(fields.asyncSize, 2048);   // TXA 32
}

TEST_F(BoardFixture, pingIsAnsweredWithAValidPingHeader)
{
    const auto out = send(hostPing());
    ASSERT_EQ(out.size(), 1u);
    const std::uint32_t header = rv::aspep::readHeader(out[0].constData());
    EXPECT_TRUE(rv::aspep::headerCrcValid(header));
    EXPECT_EQ(rv::aspep::packetType(header), rv::aspep::kPing);
}

// Every single-packet exchange whose answer is a fixed header, or nothing.
TEST_F(BoardFixture, singlePacketsGetTheirAnswerOrNone)
{
    // Each case sets its own faults through useFaults, including an empty set, before its bytes
    // are sent.
    struct Case
    {
        const char *name;
        BoardFaults faults;
        QByteArray in;
        std::vector<QByteArray> expected;
    };
    // A copy of a valid PING whose fourth header byte is overwritten, so the header no longer
    // matches its CRC and must draw NACK 4.
    QByteArray badCrc = hostPing();
    badCrc[3] = 0x10;
    // Type 3 with a correct CRC, so the NACK comes from the type alone and not from the CRC check.
    const QByteArray type3 = rv::aspep::headerBytes(rv::aspep::withHeaderCrc(0x3));
    // The board sends response packets but never expects one. This one carries a payload, so the
    // case checks that exactly that payload is skipped and that the PING after it is still
    // answered.
    const QByteArray responseFromHost = framePayload(rv::aspep::kResponse, kGetState);
    const Case cases[] = {
        {"ping with --drop-pings", {.dropPings = true}, hostPing(), {}},
        {"beacon with --drop-pings", {.dropPings = true}, hostBeacon(), {SimBoard::beaconPacket()}},
        {"bad header CRC", {}, badCrc, {expectedNack(4)}},
        {"bad header CRC drops what follows it", {}, badCrc + hostPing(), {expectedNack(4)}},
        {"unknown type with valid CRC", {}, type3, {expectedNack(1)}},
        {"response type from the host, payload skipped", {}, responseFromHost + hostPing(),
         {expectedNack(1), SimBoard::pingPacket()}},
        {"data packet too short for an MCP header", {}, framePayload(kData, bytes({0x11})), {expectedNack(2)}},
        {"empty data packet", {}, framePayload(kData, {}), {expectedNack(2)}},
        {"three bytes are not a header yet", {}, hostPing().left(3), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useFaults(c.faults);
        EXPECT_EQ(send(c.in), c.expected);
    }
}

TEST_F(BoardFixture, packetsSplitAnywhereOrJoinedInOneChunkAreAnsweredInOrder)
{
    // 4 (BEACON) + 4 (PING) + 8 (data with a four-byte payload) + 4 (PING) = 20 bytes, answered in
    // the same order.
    const QByteArray stream = hostBeacon() + hostPing() + framePayload(kData, kGetState) + hostPing();
    const std::vector<QByteArray> expected{SimBoard::beaconPacket(), SimBoard::pingPacket(),
                                           framePayload(rv::aspep::kResponse, bytes({0x00, 0x00, 0x11, 0x00})),
                                           SimBoard::pingPacket()};
    EXPECT_EQ(send(stream), expected);

    std::vector<QByteArray> byteByByte;
    // Each byte goes in its own call, stamped i ms later. The 20 bytes span 0 to 19 ms, well
    // inside the one-second wait for a partial packet.
    for (qsizetype i = 0; i < stream.size(); ++i) {
        for (QByteArray &packet : send(stream.mid(i, 1), i))
            byteByByte.push_back(packet);
    }
    EXPECT_EQ(byteByByte, expected);
}

TEST_F(BoardFixture, boardResynchronisesAfterABadHeader)
{
    // Six bytes whose header fails its CRC: one NACK 4 is sent and the rest is dropped, so the
    // PING that follows is read from a clean start.
    QByteArray garbage = bytes({0x29, 0x00, 0x00, 0x00, 0x11, 0x00});
    EXPECT_EQ(send(garbage), std::vector<QByteArray>{expectedNack(4)});
    EXPECT_EQ(send(hostPing()), std::vector<QByteArray>{SimBoard::pingPacket()});
}

TEST_F(BoardFixture, aPayloadThatNeverCompletesIsAbandonedAfterASecond)
{
    // 8 bytes: a 4-byte header and the 4-byte payload. left(6) is the header plus the first two
    // payload bytes.
    const QByteArray request = framePayload(kData, kGetState);
    EXPECT_TRUE(send(request.left(6), 0).empty());
    // Within the wait the rest completes the packet...
    EXPECT_EQ(send(request.mid(6), 900).size(), 1u);
    // ...after it, the stale part is forgotten and fresh packets are read from a clean start.
    EXPECT_TRUE(send(request.left(6), 1000).empty());
    // This PING comes 1100 ms after the partial at 1000, which is past the wait. The partial is
    // dropped, and the PING's bytes are read as a new header, not as the missing payload.
    EXPECT_EQ(send(hostPing(), 2100), std::vector<QByteArray>{SimBoard::pingPacket()});
}

TEST_F(BoardFixture, nackEveryNthHostPacketReplacesItsAnswer)
{
    // Every third host packet gets NACK 4 instead of its answer, so of six PINGs the 3rd and 6th
    // are NACKed.
    useFaults({.nackEvery = 3});
    std::vector<QByteArray> out;
    for (int i = 0; i < 6; ++i) {
        for (QByteArray &packet : send(hostPing()))
            out.push_back(packet);
    }
    const QByteArray ping = SimBoard::pingPacket();
    EXPECT_EQ(out, (std::vector<QByteArray>{ping, ping, expectedNack(4), ping, ping, expectedNack(4)}));

    // A NACKed data packet is still consumed whole, so the next packet is read correctly.
    useFaults({.nackEvery = 1});
    // Exactly two NACKs: if the payload had been left behind, its bytes would have been parsed as
    // further headers.
    EXPECT_EQ(send(framePayload(kData, kGetState) + hostPing()),
              (std::vector<QByteArray>{expectedNack(4), expectedNack(4)}));
}

TEST_F(BoardFixture, datagramLinksCanDropAPartialPacket)
{
    // Header plus one payload byte: the board holds it and waits for three more bytes.
    EXPECT_TRUE(send(framePayload(kData, kGetState).left(5)).empty());
    // Without this, the PING's four bytes would be taken as the rest of the payload (three bytes)
    // plus one stray byte, and no PING answer would come.
    board->dropPartialPacket();
    EXPECT_EQ(send(hostPing()), std::vector<QByteArray>{SimBoard::pingPacket()});
}

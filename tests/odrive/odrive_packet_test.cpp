/*
 * Checks the request packet format two ways. Each built packet must match its expected bytes and
 * parse back into the same fields, so the builder's output is exactly what parseRequest reads. A
 * long run of writes through a connected OdriveRig then shows how sequence numbers advance and
 * wrap.
 */
#include "odrive/odrive_packet.h"

#include "odrive/odrive_test_support.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

namespace packet = rv::odrive_packet;
using rv::test::bytes;

TEST(OdrivePacket, layoutAndTrailer)
{
    const struct
    {
        const char *what;
        std::uint16_t jsonCrc, seqNo, endpointId, answerLength;
        QByteArray payload;
        QByteArray expected;
    } cases[] = {
        {"endpoint 0 carries the protocol version whatever the CRC", 0xBEEF, 0x0081, 0x8000, 64,
         bytes({0x10, 0x00, 0x00, 0x00}),
         bytes({0x81, 0x00, 0x00, 0x80, 0x40, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00})},
        {"other endpoints carry the description's CRC", 0xBEEF, 0x0182, 0x0012, 0, bytes({0x2C, 0x01, 0x00, 0x00}),
         bytes({0x82, 0x01, 0x12, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0xEF, 0xBE})},
        {"a read has no payload", 0xC1A0, 0x7FFF, 0x8000 | 0x02F3, 4, QByteArray(),
         bytes({0xFF, 0x7F, 0xF3, 0x82, 0x04, 0x00, 0xA0, 0xC1})},
    };
    for (const auto &c : cases) {
        const QByteArray packet = packet::createOdrivePacket(c.jsonCrc, c.seqNo, c.endpointId, c.answerLength, c.payload);
        EXPECT_EQ(packet.toHex(' '), c.expected.toHex(' ')) << c.what;

        const auto parsed = packet::parseRequest(packet);
        ASSERT_TRUE(parsed) << c.what;
        EXPECT_EQ(parsed->seqNo, c.seqNo);
        // The top bit of the endpoint id comes back as ackRequested, not as part of the id.
        EXPECT_EQ(parsed->endpointId, c.endpointId & 0x7FFF);
        EXPECT_EQ(parsed->ackRequested, (c.endpointId & 0x8000) != 0);
        EXPECT_EQ(parsed->answerLength, c.answerLength);
        EXPECT_EQ(parsed->payload, c.payload);
    }
    // Seven bytes do not parse; the shortest packet above, a read with no payload, has eight.
    EXPECT_FALSE(packet::parseRequest(bytes({1, 2, 3, 4, 5, 6, 7})));
}

TEST(OdrivePacket, sequenceNumbersOnTheWireStartAt0x81AndWrapWithinFifteenBits)
{
    auto rig = rv::test::OdriveRig::connected();
    // The 16384 numbers with bit 7 set below 0x8000 make one cycle; run it and a little more, as
    // writes (no answers to wait for).
    const int cycle = 0x4000;
    // 0x4000 writes cover every allowed number once, and the extra 0x100 show the wrap back to the
    // start.
    const int count = cycle + 0x100;
    for (int i = 0; i < count; ++i)
        rig->odrive.setInt(5, i);

    const auto requests = rig->device.requests();
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(rig->device.packets.front().left(2), bytes({0x81, 0x00}));

    QSet<int> firstCycle;
    QHash<int, int> blockEnds; // the number sent after each one ending in 0xFF
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const int seq = requests[i].seqNo;
        ASSERT_TRUE(seq & 0x80) << "request " << i << " carries " << seq;
        ASSERT_LT(seq, 0x8000) << "request " << i;
        if (i < static_cast<std::size_t>(cycle))
            firstCycle.insert(seq);
        if (i == 0)
            continue;
        const int previous = requests[i - 1].seqNo;
        // After a number ending in 0xFF the low byte skips 0x00 to 0x7F: 0xFF is followed by 0x180
        // and 0x1FF by 0x280, the old value plus 0x81.
        if ((previous & 0xFF) == 0xFF)
            blockEnds.insert(previous, seq);
        else
            ASSERT_EQ(seq, previous + 1) << "request " << i;
    }
    // The first 0x4000 numbers are all distinct, so a full cycle repeats none.
    EXPECT_EQ(firstCycle.size(), cycle);
    EXPECT_EQ(blockEnds.value(0xFF), 0x180);
    EXPECT_EQ(blockEnds.value(0x1FF), 0x280);
    // After 0x7FFF the count wraps to 0x80 rather than going on to 0x8000.
    EXPECT_EQ(blockEnds.value(0x7FFF), 0x80);
    for (auto it = blockEnds.cbegin(); it != blockEnds.cend(); ++it) {
        if (it.key() != 0x7FFF) {
            EXPECT_EQ(it.value(), it.key() + 0x81) << "after " << it.key();
        }
    }
    // The connection's counter holds the number it sent last.
    EXPECT_EQ(rig->odrive.seqNo(), requests.back().seqNo);
}

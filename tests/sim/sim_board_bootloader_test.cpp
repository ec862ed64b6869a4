// The board hands its link to the serial bootloader on user command 177 and takes it back when
// the bootloader restarts the application.
#include "sim_test_support.h"

using namespace rv::sim;
using namespace rv::sim::test;

namespace {
const QByteArray kEnterBootloader = bytes({0x01, 0x01, 177});
const QByteArray kSync = bytes({0x7F});
const QByteArray kRestart = bytes({0xB1, 0x4E});
const QByteArray kAck = bytes({0x79});
} // namespace

using SimBoardBootloader = BoardFixture;

TEST_F(SimBoardBootloader, userCommand177IsAnsweredThenTheBootloaderOwnsTheLinkUntilRestart)
{
    EXPECT_EQ(answer(kEnterBootloader), bytes({0}));
    EXPECT_TRUE(board->inBootloader());
    // ASPEP bytes mean nothing to the bootloader; the sync byte is answered on its own.
    EXPECT_TRUE(send(rv::aspep::hostPing()).empty());
    EXPECT_EQ(send(kSync), std::vector<QByteArray>{kAck});

    EXPECT_TRUE(send(kRestart).empty());
    EXPECT_FALSE(board->inBootloader());
    EXPECT_EQ(send(rv::aspep::hostPing()), std::vector<QByteArray>{SimBoard::pingPacket()});
}

TEST_F(SimBoardBootloader, aBoardWithoutFirmwareStartsInTheBootloader)
{
    useFaults({.startInBootloader = true});
    EXPECT_TRUE(board->inBootloader());
    EXPECT_EQ(send(kSync), std::vector<QByteArray>{kAck});
}

TEST_F(SimBoardBootloader, theDataLogStopsWhenTheBootloaderStarts)
{
    std::vector<QByteArray> stream;
    board->setDataLogSink([&](const QByteArray &p) { stream.push_back(p); });
    const QByteArray configure = bytes({0x09, 0x00}) + le16(1321 | 0x28 /* raw */) + le16(25)
                               + dataLogBlock(kNine16, kNine32, 1);
    answer(configure, 0);
    motor.advance(100);
    ASSERT_FALSE(stream.empty());
    answer(kEnterBootloader, 100);
    stream.clear();
    motor.advance(500);
    EXPECT_TRUE(stream.empty());
}

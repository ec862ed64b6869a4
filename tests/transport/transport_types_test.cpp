/*
 * Checks the text helpers that format byte and name lists, and checks SendSpacing's wait decision
 * against a clock the test moves by hand. Byte lists print each byte as an unsigned decimal inside
 * brackets, separated by comma and space. SendSpacing::schedule returns 20 when no more than 20 ms
 * have passed since the last scheduling, and 0 otherwise.
 */
#include "common/clock.h"
#include "transport/transport_types.h"

#include <gtest/gtest.h>

namespace {

// Pairs raw bytes with the exact text expected; the text is a plain C string, compared after
// Latin-1 conversion.
struct ByteListCase
{
    QByteArray bytes;
    const char *text;
};

class ByteListText : public ::testing::TestWithParam<ByteListCase>
{
};

TEST_P(ByteListText, printsDecimalBytesSeparatedByCommaAndSpace)
{
    EXPECT_EQ(rv::byteListText(GetParam().bytes), QString::fromLatin1(GetParam().text));
}

// The cases cover empty input, a zero byte, and bytes of 0x80 and above, which must print as 128
// to 255, never as negative values.
INSTANTIATE_TEST_SUITE_P(Cases, ByteListText,
                         ::testing::Values(ByteListCase{QByteArray(), "[]"},
                                           ByteListCase{QByteArray("\x00", 1), "[0]"},
                                           ByteListCase{QByteArray("\x01\x02\xff", 3), "[1, 2, 255]"},
                                           ByteListCase{QByteArray("\x80\x7f\x10", 3), "[128, 127, 16]"},
                                           ByteListCase{QByteArray("\x0a\x09\x64\x63", 4), "[10, 9, 100, 99]"}));

TEST(NameListText, printsNamesBracketed)
{
    EXPECT_EQ(rv::nameListText({}), QStringLiteral("[]"));
    EXPECT_EQ(rv::nameListText({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS0")}),
              QStringLiteral("[/dev/ttyUSB0, /dev/ttyS0]"));
}

TEST(SendSpacing, waitsWhenNoMoreThanTwentyMsPassedSinceTheLastScheduling)
{
    // ManualClock moves only when advanceMs is called, so each gap below is exact.
    rv::ManualClock clock;
    rv::SendSpacing spacing(clock);
    EXPECT_EQ(spacing.schedule(), 20) << "construction counts as the last scheduling";
    clock.advanceMs(21);
    EXPECT_EQ(spacing.schedule(), 0);
    // Trace: the last scheduling was at 21 ms and now is 41 ms, a gap of 20, which is not more
    // than 20, so it waits 20.
    clock.advanceMs(20);
    EXPECT_EQ(spacing.schedule(), 20) << "exactly 20 ms is still too soon";
    EXPECT_EQ(spacing.schedule(), 20) << "a third right after waits from its own scheduling";
    clock.advanceMs(5);
    EXPECT_EQ(spacing.schedule(), 20);
    clock.advanceMs(1000);
    EXPECT_EQ(spacing.schedule(), 0);
}

} // namespace

#include "odrive/crc.h"

#include "odrive/odrive_test_support.h"

#include <gtest/gtest.h>

using rv::Crc;
using rv::test::bytes;

TEST(Crc16, knownVectors)
{
    const struct
    {
        QByteArray input;
        std::uint16_t initial;
        std::uint16_t crc;
    } cases[] = {
        // The device description's start value.
        {QByteArray(), 0x0001, 0x0001},
        {QByteArray("abc"), 0x0001, 0x5C3B},
        {bytes({0x01, 0x02, 0x03, 0x04}), 0x0001, 0xFD32},
        {bytes({0x05, 0x04, 0x03, 0x02, 0x01}), 0x0001, 0xB945},
        {bytes({0xFF}), 0x0001, 0xAD48}, // top bit set in the first byte
        // The same polynomial from another start value.
        {QByteArray(), 0x1337, 0x1337},
        {bytes({0x01, 0x02, 0x03, 0x04}), 0x1337, 0x672E},
        {bytes({0x05, 0x04, 0x03, 0x02, 0x01}), 0x1337, 0xE251},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Crc::crc16(c.input, c.initial), c.crc) << c.input.toHex().constData() << " from " << c.initial;
}

TEST(Crc16, ofTheRealDeviceDescription)
{
    const QByteArray description = rv::test::fixtureDescription();
    ASSERT_EQ(description.size(), 55313);
    EXPECT_EQ(Crc::crc16(description), 0xC1A0);
}

TEST(Crc16, continuesFromAnEarlierResult)
{
    // A description fed in pieces gives the CRC of the whole.
    const QByteArray whole("interface description");
    const auto first = Crc::crc16(whole.left(9));
    EXPECT_EQ(first, 0x17EA);
    EXPECT_EQ(Crc::crc16(whole.mid(9), first), Crc::crc16(whole));
}

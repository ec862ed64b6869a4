/*
 * Checks the ASPEP codec against literal expectations: both CRC lookup tables, the exact wire
 * bytes of the host BEACON, the host PING and DATA headers, the header CRC's ability to catch
 * every single-bit flip, and how beacon fields turn into byte sizes. Because every expected value
 * is spelled out, any change to the encoding makes one of these checks fail.
 */
#include "protocol/aspep_codec.h"

#include <gtest/gtest.h>

using namespace rv::aspep;

namespace {
// Casts each int to char, so only its low 8 bits end up in the array.
QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray out;
    for (int b : v)
        out.append(static_cast<char>(b));
    return out;
}
} // namespace

TEST(AspepCodec, crcTablesMatchTheirDefiningValues)
{
    const std::array<std::uint8_t, 16> t4{0, 7, 14, 9, 11, 12, 5, 2, 1, 6, 15, 8, 10, 13, 4, 3};
    EXPECT_EQ(crcNibbleTable(), t4);
    const int t8first[16] = {0, 2, 4, 6, 8, 10, 12, 14, 7, 5, 3, 1, 15, 13, 11, 9};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(crcByteTable()[i], t8first[i]) << i;
    // These spot checks reach past the first 16 entries, which are all the loop above covers.
    EXPECT_EQ(crcByteTable()[0x10], 7);
    EXPECT_EQ(crcByteTable()[0x80], 1);
    EXPECT_EQ(crcByteTable()[0xFF], 10);
}

TEST(AspepCodec, hostPacketsAndPayloadHeadersAreExactOnTheWire)
{
    EXPECT_EQ(hostBeacon(), bytes({0x25, 0xC7, 0x01, 0x64}));
    EXPECT_EQ(hostPing(), bytes({0x56, 0x00, 0x00, 0x00}));
    EXPECT_EQ(headerBytes(payloadHeader(kData, 2)), bytes({0x29, 0x00, 0x00, 0xE0}));
    EXPECT_EQ(headerBytes(payloadHeader(kData, 3)), bytes({0x39, 0x00, 0x00, 0x60}));
    EXPECT_EQ(headerBytes(payloadHeader(kData, 100)), bytes({0x49, 0x06, 0x00, 0x40}));
    EXPECT_EQ(framePayload(kData, bytes({0x19, 0x00})), bytes({0x29, 0x00, 0x00, 0xE0, 0x19, 0x00}));
}

TEST(AspepCodec, everySentHeaderChecksAndAnySingleBitFlipIsCaught)
{
    // Each body stays within the low 28 bits; the first one masks a full header word down to that
    // range. 0x0FFFFFFF is the largest body that fits.
    for (std::uint32_t body : {0x0401C725u & 0x0FFFFFFF, 0x56u, 0x29u, 0x1FFF9u, 0x0ABCDEFu, 0x0FFFFFFFu}) {
        const std::uint32_t h = withHeaderCrc(body);
        EXPECT_TRUE(headerCrcValid(h)) << std::hex << body;
        // Flipping each of the 32 bits in turn shows that the check covers the whole word, CRC
        // bits included.
        for (int bit = 0; bit < 32; ++bit)
            EXPECT_FALSE(headerCrcValid(h ^ (1u << bit))) << std::hex << body << " bit " << bit;
    }
}

TEST(AspepCodec, beaconFieldsDecodeToByteSizes)
{
    const Beacon host = decodeBeacon(readHeader(hostBeacon().constData()));
    EXPECT_EQ(host.version, 2);
    EXPECT_EQ(host.dataCrc, 0);
    EXPECT_EQ(host.syncRxSize, 256);
    EXPECT_EQ(host.syncTxSize, 256);
    EXPECT_EQ(host.asyncSize, 2048);
    // Arguments are version, data-CRC flag, sync-rx, sync-tx and async fields. A sync-tx field of
    // 0 decodes to 32 bytes and 13 decodes to 448.
    const Beacon small = decodeBeacon(encodeBeacon(2, 0, 7, 0, 32));
    EXPECT_EQ(small.syncTxSize, 32);
    EXPECT_EQ(decodeBeacon(encodeBeacon(2, 0, 7, 13, 32)).syncTxSize, 448);
}

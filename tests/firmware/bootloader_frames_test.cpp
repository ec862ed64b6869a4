// The bootloader frames against worked examples: the bytes a real bootloader must see.
#include "firmware/bootloader_frames.h"

#include "firmware/firmware_test_support.h"

#include <gtest/gtest.h>

using namespace rv;
using rv::test::bytes;

namespace {

TEST(BootloaderFramesTest, seventyThousandBytesAtTheFlashStartEraseThirtyFivePagesInOneList)
{
    // A page count of 35 for 70,000 bytes and page 8 at 0x08004000 both fit 2048-byte pages: 34
    // pages hold 69,632 bytes, so the remaining 368 need a 35th, and 0x4000 / 2048 = 8.
    ASSERT_EQ(bootloader::pageCount(70000), 35);
    ASSERT_EQ(bootloader::firstPage(0x08000000), 0);
    // The list starts with the page count minus one as two bytes, high first: 35 pages give 0x00
    // 0x22.
    QByteArray expected = bytes({0x00, 0x22});
    // Each page number follows as two bytes, high byte first, for pages 0 to 34.
    for (int page = 0; page <= 34; ++page)
        expected += bytes({0x00, page});
    // 0x22 ^ (0 ^ 1 ^ ... ^ 34) = 0x22 ^ 0x23
    expected += bytes({0x01});
    EXPECT_EQ(bootloader::erasePageListFrame(0, 35).toHex(' '), expected.toHex(' '));
}

TEST(BootloaderFramesTest, pageNumbersAboveTwoFiftyFiveUseTheirHighByte)
{
    EXPECT_EQ(bootloader::firstPage(0x08004000), 8);
    // Two pages starting at 255: the count byte 0x01, then 255 as 0x00 0xFF and 256 as 0x01 0x00,
    // then the XOR of all of those bytes.
    EXPECT_EQ(bootloader::erasePageListFrame(255, 2), bytes({0x00, 0x01, 0x00, 0xFF, 0x01, 0x00, 0x01 ^ 0xFF ^ 0x01}));
}

TEST(BootloaderFramesTest, writeAddressOfBlockThreeAt0x08004000)
{
    // Block three lies 3 * 256 bytes above the base, at 0x08004300: four address bytes, high
    // first, then their XOR 0x08 ^ 0x43 = 0x4B.
    EXPECT_EQ(bootloader::writeAddressFrame(0x08004000 + 3 * 256), bytes({0x08, 0x00, 0x43, 0x00, 0x4B}));
}

TEST(BootloaderFramesTest, dataFramesCarryLengthMinusOneTheBytesAndTheirXor)
{
    const QByteArray full(256, '\x5A');
    const QByteArray frame = bootloader::writeDataFrame(full);
    ASSERT_EQ(frame.size(), 258);
    EXPECT_EQ(static_cast<quint8>(frame.front()), 0xFF);
    EXPECT_EQ(static_cast<quint8>(frame.back()), 0xFF); // 256 equal bytes cancel out
    // The checksum covers the length byte too: 0x02 ^ 0x01 ^ 0x02 ^ 0x04 = 0x05.
    EXPECT_EQ(bootloader::writeDataFrame(bytes({0x01, 0x02, 0x04})), bytes({0x02, 0x01, 0x02, 0x04, 0x05}));

    // 70,000 bytes: 273 full blocks and one of 112 bytes.
    EXPECT_EQ(bootloader::blockCount(70000), 274);
    // The last block holds 70,000 - 273 * 256 = 112 bytes, so its length byte is 111 = 0x6F.
    EXPECT_EQ(static_cast<quint8>(bootloader::writeDataFrame(QByteArray(70000 - 273 * 256, '\0')).front()), 0x6F);
    // Exactly 64 KiB: 256 full blocks, no empty one after them.
    EXPECT_EQ(bootloader::blockCount(65536), 256);
}

TEST(BootloaderFramesTest, commandsAreTheByteAndItsComplement)
{
    // The second byte is the command XOR 0xFF: 0x44 gives 0xBB.
    EXPECT_EQ(bootloader::commandFrame(0x44), bytes({0x44, 0xBB}));
    EXPECT_EQ(bootloader::commandFrame(0x31), bytes({0x31, 0xCE}));
    EXPECT_EQ(bootloader::commandFrame(0xB1), bytes({0xB1, 0x4E}));
}

} // namespace

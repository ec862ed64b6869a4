/*
 * Builds the byte frames of the bootloader dialogue; each checksummed frame ends with the XOR of
 * every byte before it in that frame.
 */
#include "firmware/bootloader_frames.h"

#include "firmware/intel_hex.h"

namespace rv::bootloader {

namespace {

std::uint8_t xorOf(QByteArrayView bytes)
{
    std::uint8_t x = 0;
    for (char b : bytes)
        x ^= static_cast<std::uint8_t>(b);
    return x;
}

void appendBe16(QByteArray &out, int value)
{
    out.append(static_cast<char>((value >> 8) & 0xFF));
    out.append(static_cast<char>(value & 0xFF));
}

} // namespace

QByteArray commandFrame(std::uint8_t command)
{
    QByteArray frame;
    frame.append(static_cast<char>(command));
    // For 0x31 this gives 31 CE.
    frame.append(static_cast<char>(command ^ 0xFF));
    return frame;
}

QByteArray erasePageListFrame(int firstPage, int count)
{
    QByteArray frame;
    frame.reserve(2 * count + 3);
    // For pages 3 and 4 the frame is 00 01 00 03 00 04, then the XOR 06.
    appendBe16(frame, count - 1);
    for (int page = firstPage; page < firstPage + count; ++page)
        appendBe16(frame, page);
    frame.append(static_cast<char>(xorOf(frame)));
    return frame;
}

QByteArray writeAddressFrame(std::uint32_t address)
{
    QByteArray frame;
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.append(static_cast<char>((address >> shift) & 0xFF));
    // 0x01020304 gives 01 02 03 04 04.
    frame.append(static_cast<char>(xorOf(frame)));
    return frame;
}

QByteArray writeDataFrame(QByteArrayView block)
{
    QByteArray frame;
    frame.reserve(block.size() + 2);
    // A 256-byte block gives a length byte of FF, and the checksum covers that byte as well as the
    // data.
    frame.append(static_cast<char>((block.size() - 1) & 0xFF));
    frame.append(block.data(), block.size());
    frame.append(static_cast<char>(xorOf(frame)));
    return frame;
}

int pageCount(qsizetype bytes)
{
    // Rounded up: one byte past a whole page makes 2 pages.
    return static_cast<int>((bytes + flash::kPageSize - 1) / flash::kPageSize);
}

int firstPage(std::uint32_t baseAddress)
{
    return static_cast<int>((baseAddress - flash::kStart) / flash::kPageSize);
}

int blockCount(qsizetype bytes)
{
    // 513 bytes take 3 blocks, the last holding one byte.
    return static_cast<int>((bytes + kBlockSize - 1) / kBlockSize);
}

} // namespace rv::bootloader

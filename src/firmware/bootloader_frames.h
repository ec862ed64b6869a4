#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace rv::bootloader {

// The bytes of the driver's serial bootloader dialogue (the STM32 USART bootloader's framing,
// plus the board's own restart command).
constexpr std::uint8_t kSync = 0x7F;
constexpr std::uint8_t kAck = 0x79;
constexpr std::uint8_t kNack = 0x1F;
constexpr std::uint8_t kExtendedErase = 0x44;
constexpr std::uint8_t kReadMemory = 0x11;
constexpr std::uint8_t kWriteMemory = 0x31;
constexpr std::uint8_t kGo = 0x21;
constexpr std::uint8_t kRestart = 0xB1;

// Write unit of one Write Memory command.
constexpr int kBlockSize = 256;

// A command byte and its complement.
QByteArray commandFrame(std::uint8_t command);
// Extended Erase page list for pages first .. first + count - 1: (count - 1) and every page
// number as two bytes, high byte first, then the XOR of all of them. count is 1 to 65520.
QByteArray erasePageListFrame(int firstPage, int count);
// Write Memory address (Read Memory's and Go's too): the address high byte first, then the XOR
// of its four bytes.
QByteArray writeAddressFrame(std::uint32_t address);
// Write Memory data: (length - 1), the 1 to 256 bytes, then the XOR of all of them.
QByteArray writeDataFrame(QByteArrayView block);

// Pages an image of `bytes` bytes covers (rounded up), the page its base lies in, and the
// number of 256-byte blocks it is written in (the last one may be shorter).
int pageCount(qsizetype bytes);
int firstPage(std::uint32_t baseAddress);
int blockCount(qsizetype bytes);

} // namespace rv::bootloader

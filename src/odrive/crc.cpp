#include "odrive/crc.h"

#include <array>

namespace rv {

namespace {

// One entry per value of the top byte, so a description of tens of kilobytes costs one lookup
// per byte instead of eight shifts.
constexpr std::array<std::uint16_t, 256> makeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned top = 0; top < 256; ++top) {
        unsigned crc = top << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000u) ? ((crc << 1) ^ Crc::kPolynomial) : (crc << 1);
        table[top] = static_cast<std::uint16_t>(crc & 0xFFFFu);
    }
    return table;
}

constexpr auto kTable = makeTable();

} // namespace

std::uint16_t Crc::crc16(QByteArrayView bytes, std::uint16_t initial)
{
    unsigned crc = initial;
    for (const char c : bytes) {
        const unsigned b = static_cast<unsigned char>(c);
        crc = ((crc << 8) ^ kTable[((crc >> 8) ^ b) & 0xFFu]) & 0xFFFFu;
    }
    return static_cast<std::uint16_t>(crc);
}

} // namespace rv

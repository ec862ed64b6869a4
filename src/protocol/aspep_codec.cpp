/*
 * Builds and checks ASPEP packet headers: a 4-bit CRC in bits 28 to 31 over the lower 28 bits, the
 * BEACON fields, and the type and length of data and response packets. The CRC comes from two
 * tables computed once from a polynomial remainder: the byte table runs three header bytes, the
 * nibble table the last nibble. Headers travel little-endian, and readHeader and headerBytes
 * convert between the four bytes and the 32-bit value.
 */
#include "protocol/aspep_codec.h"

namespace rv::aspep {

namespace {

constexpr int kPoly = 0x17; // x^4 + x^2 + x + 1

// Remainder of a polynomial (bit k = x^k) modulo P, for degrees below 12.
constexpr int polyMod(int value)
{
    // Each set bit from 11 down to 4 is cleared by XOR with the polynomial shifted under it,
    // leaving a remainder below x^4: 0x10 gives 0x10 ^ 0x17 = 0x07.
    for (int bit = 11; bit >= 4; --bit) {
        if (value & (1 << bit))
            value ^= kPoly << (bit - 4);
    }
    return value;
}

} // namespace

const std::array<std::uint8_t, 16> &crcNibbleTable()
{
    // The static local is built once, on the first call, and C++ makes that initialisation
    // thread-safe.
    static const auto table = [] {
        std::array<std::uint8_t, 16> t{};
        for (int n = 0; n < 16; ++n)
            t[n] = static_cast<std::uint8_t>(polyMod(n << 4));
        return t;
    }();
    return table;
}

const std::array<std::uint8_t, 256> &crcByteTable()
{
    static const auto table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = static_cast<std::uint8_t>(polyMod(((b >> 4) << 4) ^ ((b & 0xF) << 1)));
        return t;
    }();
    return table;
}

std::uint32_t withHeaderCrc(std::uint32_t header)
{
    const auto &t8 = crcByteTable();
    const auto &t4 = crcNibbleTable();
    // Any CRC bits already present are cleared first, so the CRC covers bits 0 to 27 alone.
    header &= 0x0FFFFFFF;
    std::uint8_t c = t8[header & 0xFF];
    c = t8[c ^ ((header >> 8) & 0xFF)];
    c = t8[c ^ ((header >> 16) & 0xFF)];
    // Only the low nibble of the top byte is fed in, because the top nibble is where the CRC goes.
    const std::uint8_t crc = t4[c ^ ((header >> 24) & 0x0F)];
    return header | (static_cast<std::uint32_t>(crc) << 28);
}

bool headerCrcValid(std::uint32_t header)
{
    const auto &t8 = crcByteTable();
    std::uint8_t c = 0;
    // The check runs all four bytes, CRC included, from a zero start; a remainder of zero means
    // valid.
    for (int i = 0; i < 4; ++i)
        c = t8[c ^ ((header >> (8 * i)) & 0xFF)];
    return c == 0;
}

std::uint32_t readHeader(const char *b)
{
    // Each byte goes through uint8_t so a negative char does not sign-extend over the higher
    // bytes; the caller supplies four readable bytes.
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[0]))
         | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[1])) << 8
         | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[2])) << 16
         | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[3])) << 24;
}

QByteArray headerBytes(std::uint32_t header)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((header >> (8 * i)) & 0xFF);
    return out;
}

Beacon decodeBeacon(std::uint32_t h)
{
    Beacon b;
    b.version = static_cast<int>((h >> 4) & 0x7);
    b.dataCrc = static_cast<int>((h >> 7) & 0x1);
    // The six RXS bits plus one, times 32, span 32 to 2048 bytes; TXS has seven bits and spans 32
    // to 4096.
    b.syncRxSize = (static_cast<int>((h >> 8) & 0x3F) + 1) * 32;
    b.syncTxSize = (static_cast<int>((h >> 14) & 0x7F) + 1) * 32;
    // TXA has no plus one, so a TXA of 0 gives an async size of 0.
    b.asyncSize = static_cast<int>((h >> 21) & 0x7F) * 64;
    return b;
}

std::uint32_t encodeBeacon(int version, int dataCrc, int rxs, int txs, int txa)
{
    // Each field is masked to its width, so an out-of-range argument loses its high bits instead
    // of spilling into the next field.
    const std::uint32_t h = kBeacon | (static_cast<std::uint32_t>(version & 0x7) << 4)
                          | (static_cast<std::uint32_t>(dataCrc & 0x1) << 7)
                          | (static_cast<std::uint32_t>(rxs & 0x3F) << 8)
                          | (static_cast<std::uint32_t>(txs & 0x7F) << 14)
                          | (static_cast<std::uint32_t>(txa & 0x7F) << 21);
    return withHeaderCrc(h);
}

QByteArray hostBeacon()
{
    // These raw fields decode to 256-byte sync buffers and a 2048-byte async buffer, the Beacon
    // defaults.
    return headerBytes(encodeBeacon(2, 0, 7, 7, 32));
}

QByteArray hostPing()
{
    return headerBytes(withHeaderCrc(0x56));
}

std::uint32_t payloadHeader(PacketType type, int length)
{
    // The length is masked to 13 bits, 0 to 8191, in bits 4 to 16, above the type nibble.
    return withHeaderCrc(static_cast<std::uint32_t>(type) | (static_cast<std::uint32_t>(length & 0x1FFF) << 4));
}

QByteArray framePayload(PacketType type, const QByteArray &payload)
{
    return headerBytes(payloadHeader(type, static_cast<int>(payload.size()))) + payload;
}

} // namespace rv::aspep

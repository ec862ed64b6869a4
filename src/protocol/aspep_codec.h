#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

namespace rv::aspep {

// ASPEP packet types (the low nibble of every header).
enum PacketType : std::uint8_t {
    kBeacon = 0x5,
    kPing = 0x6,
    kData = 0x9,     // host -> motor: MCP request; motor -> host: asynchronous data-log record
    kResponse = 0xA, // motor -> host: synchronous MCP response
    kNack = 0xF,
};

// The 4-bit header CRC (x^4 + x^2 + x + 1) works through two tables: T4 for a nibble, T8 for a byte.
const std::array<std::uint8_t, 16> &crcNibbleTable();
const std::array<std::uint8_t, 256> &crcByteTable();

// Puts the CRC of header bits 0-27 into bits 28-31.
std::uint32_t withHeaderCrc(std::uint32_t headerWithoutCrc);
// True when the four header bytes (as received, little-endian) carry a valid CRC.
bool headerCrcValid(std::uint32_t header);

std::uint32_t readHeader(const char *fourBytes);
QByteArray headerBytes(std::uint32_t header);

// Fields of a BEACON: version, data-CRC flag, sync RX/TX sizes and async size in bytes.
struct Beacon
{
    int version = 2;
    int dataCrc = 0;
    int syncRxSize = 256; // (RXS + 1) * 32
    int syncTxSize = 256; // (TXS + 1) * 32
    int asyncSize = 2048; // TXA * 64
};
Beacon decodeBeacon(std::uint32_t header);
// Encodes a BEACON from raw field values (RXS/TXS in 32-byte units minus one, TXA in 64-byte units).
std::uint32_t encodeBeacon(int version, int dataCrc, int rxs, int txs, int txa);

// The host's constant packets.
QByteArray hostBeacon(); // 25 C7 01 64
QByteArray hostPing();   // 56 00 00 00

// Header of a data (0x9) or response (0xA) packet with `length` payload bytes (13 bits).
std::uint32_t payloadHeader(PacketType type, int length);
inline int payloadLength(std::uint32_t header) { return static_cast<int>((header >> 4) & 0x1FFF); }
inline int packetType(std::uint32_t header) { return static_cast<int>(header & 0xF); }

// Header and payload as one write.
QByteArray framePayload(PacketType type, const QByteArray &payload);

} // namespace rv::aspep

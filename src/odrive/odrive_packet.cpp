/*
 * Builds and splits ODrive USB requests byte by byte. writeOdrivePacket lays out three
 * little-endian 16-bit header fields, the payload and a trailer chosen by trailerFor;
 * createOdrivePacket wraps it in a fresh array, and parseRequest reverses the same layout.
 */
#include "odrive/odrive_packet.h"

namespace rv::odrive_packet {

namespace {

void appendU16(QByteArray &out, std::uint16_t value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

// The caller must ensure at + 1 is in range. Each byte goes through unsigned char first, so a byte
// such as 0x80 cannot sign-extend into the high bits.
std::uint16_t u16At(QByteArrayView bytes, qsizetype at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at])
                                      | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

} // namespace

QByteArray createOdrivePacket(std::uint16_t jsonCrc, std::uint16_t seqNo, std::uint16_t endpointId,
                              std::uint16_t answerLength, QByteArrayView payload)
{
    QByteArray packet;
    writeOdrivePacket(packet, jsonCrc, seqNo, endpointId, answerLength, payload);
    return packet;
}

void writeOdrivePacket(QByteArray &packet, std::uint16_t jsonCrc, std::uint16_t seqNo, std::uint16_t endpointId,
                       std::uint16_t answerLength, QByteArrayView payload)
{
    packet.resize(0); // keeps the capacity
    packet.reserve(kHeaderSize + payload.size() + kTrailerSize);
    appendU16(packet, seqNo);
    appendU16(packet, endpointId);
    appendU16(packet, answerLength);
    packet.append(payload.data(), payload.size());
    // The id still carries the ack flag here; trailerFor masks it off, so 0x8000 is treated as
    // endpoint 0 and gets the protocol version.
    appendU16(packet, trailerFor(endpointId, jsonCrc));
}

std::optional<Request> parseRequest(QByteArrayView packet)
{
    // Eight bytes at least; a 12-byte packet gives a 4-byte payload at offset 6 and the trailer at
    // offset 10.
    if (packet.size() < kHeaderSize + kTrailerSize)
        return std::nullopt;
    Request r;
    r.seqNo = u16At(packet, 0);
    const std::uint16_t id = u16At(packet, 2);
    r.endpointId = id & ~kAckFlag;
    r.ackRequested = (id & kAckFlag) != 0;
    r.answerLength = u16At(packet, 4);
    const qsizetype payloadSize = packet.size() - kHeaderSize - kTrailerSize;
    r.payload = packet.sliced(kHeaderSize, payloadSize).toByteArray();
    // The trailer is read but not compared with any CRC.
    r.trailer = u16At(packet, packet.size() - kTrailerSize);
    return r;
}

} // namespace rv::odrive_packet

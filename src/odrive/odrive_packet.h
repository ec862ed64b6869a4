#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace rv {

// The ODrive native USB request: little-endian sequence number, endpoint id (bit 15 asks for an
// answer), answer length, payload, trailer. The trailer is the protocol version 1 for endpoint 0
// (the interface description, which the host cannot have a CRC of yet) and the description's
// CRC16 for every other endpoint, so a host with a stale description is ignored by the device.
namespace odrive_packet {

constexpr std::uint16_t kAckFlag = 0x8000;
constexpr std::uint16_t kProtocolVersion = 1;
constexpr int kHeaderSize = 6;
constexpr int kTrailerSize = 2;
// The answer echoes the sequence number in its first two bytes.
constexpr int kAnswerHeaderSize = 2;

// The sequence number that follows `previous`. Bit 7 is set in every number the host sends and
// the count stays within 15 bits: 0 gives 0x81, 0xFF gives 0x180, 0x7FFF gives 0x80.
constexpr std::uint16_t nextSequenceNumber(std::uint16_t previous)
{
    return static_cast<std::uint16_t>(((previous + 1u) & 0x7FFFu) | 0x80u);
}

// The trailer for an endpoint id (the ack flag is not part of the id).
constexpr std::uint16_t trailerFor(std::uint16_t endpointId, std::uint16_t jsonCrc)
{
    return (endpointId & ~kAckFlag) == 0 ? kProtocolVersion : jsonCrc;
}

QByteArray createOdrivePacket(std::uint16_t jsonCrc, std::uint16_t seqNo, std::uint16_t endpointId,
                              std::uint16_t answerLength, QByteArrayView payload);
// The same request written over `packet`, reusing its storage: a description fetch sends hundreds.
void writeOdrivePacket(QByteArray &packet, std::uint16_t jsonCrc, std::uint16_t seqNo, std::uint16_t endpointId,
                       std::uint16_t answerLength, QByteArrayView payload);

// A request as the device sees it; for device stand-ins and diagnostics.
struct Request
{
    std::uint16_t seqNo = 0;
    std::uint16_t endpointId = 0; // without the ack flag
    bool ackRequested = false;
    std::uint16_t answerLength = 0;
    QByteArray payload;
    std::uint16_t trailer = 0;
};

// Splits a request; nothing when it is shorter than header and trailer.
std::optional<Request> parseRequest(QByteArrayView packet);

} // namespace odrive_packet

} // namespace rv

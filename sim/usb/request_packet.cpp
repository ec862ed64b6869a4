/*
 * Reads little-endian fields out of byte spans and builds answer packets. parseRequest checks the
 * packet length once, before it reads any field, so its own field reads cannot fail. readU16 and
 * readU32 still check bounds for callers that read inside a payload.
 */
#include "request_packet.h"

namespace rv::usbsim {

std::optional<uint16_t> readU16(std::span<const uint8_t> bytes, std::size_t offset)
{
    // The first test keeps size - offset from wrapping. When offset equals size, zero bytes
    // remain, so the read returns nothing.
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return std::nullopt;
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::optional<uint32_t> readU32(std::span<const uint8_t> bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return std::nullopt;
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

std::optional<Request> parseRequest(std::span<const uint8_t> bytes)
{
    // At least 8 bytes guarantees that the four 16-bit reads below succeed, which is why their
    // results are dereferenced without a check.
    if (bytes.size() < kRequestOverhead || bytes.size() > kMaxPacketSize)
        return std::nullopt;
    Request request;
    request.sequence = *readU16(bytes, 0);
    const uint16_t rawId = *readU16(bytes, 2);
    request.endpointId = rawId & 0x7FFF;
    request.wantsAnswer = (rawId & 0x8000) != 0;
    request.answerLength = *readU16(bytes, 4);
    // The payload lies between the 6-byte header and the 2-byte trailer, so an 8-byte packet has
    // an empty payload.
    request.payload = bytes.subspan(6, bytes.size() - kRequestOverhead);
    request.trailer = *readU16(bytes, bytes.size() - 2);
    return request;
}

std::vector<uint8_t> makeAnswer(uint16_t sequence, std::span<const uint8_t> data)
{
    // For example, sequence 0x0012 is echoed as the bytes 0x12, 0x80.
    const uint16_t echo = sequence | 0x8000;
    std::vector<uint8_t> answer;
    answer.reserve(2 + data.size());
    answer.push_back(static_cast<uint8_t>(echo & 0xFF));
    answer.push_back(static_cast<uint8_t>(echo >> 8));
    answer.insert(answer.end(), data.begin(), data.end());
    return answer;
}

} // namespace rv::usbsim

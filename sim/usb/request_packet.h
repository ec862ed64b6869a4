#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rv::usbsim {

// The device sees one request per OUT transfer: sequence, endpoint id (bit 15 asks for an answer),
// answer length, payload, and a 16-bit trailer. Everything is little-endian.
struct Request
{
    uint16_t sequence = 0;
    uint16_t endpointId = 0;   // bit 15 already removed
    bool wantsAnswer = false;
    uint16_t answerLength = 0;
    std::span<const uint8_t> payload;
    uint16_t trailer = 0;
};

// A full-speed bulk packet holds at most 64 bytes; the fixed fields take 8 of them.
inline constexpr std::size_t kMaxPacketSize = 64;
inline constexpr std::size_t kRequestOverhead = 8;
// An answer carries the 2-byte sequence echo and at most 62 data bytes.
inline constexpr std::size_t kMaxAnswerData = kMaxPacketSize - 2;

// Splits an OUT transfer into its fields; nothing when it is too short or too long to be a request.
// The payload span points into `bytes`.
std::optional<Request> parseRequest(std::span<const uint8_t> bytes);

// The answer packet: the request's sequence number with bit 15 set (marking it an answer), then data.
std::vector<uint8_t> makeAnswer(uint16_t sequence, std::span<const uint8_t> data);

// Little-endian readers with bounds checks: nothing when the span is too short.
std::optional<uint16_t> readU16(std::span<const uint8_t> bytes, std::size_t offset);
std::optional<uint32_t> readU32(std::span<const uint8_t> bytes, std::size_t offset);

} // namespace rv::usbsim

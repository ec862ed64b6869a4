/*
 * Converts between doubles and the fixed-width little-endian encodings of the wire types.
 * rawFromNumber and numberFromRaw map a number to and from a 64-bit raw value that holds the
 * type's bytes, with floats kept as their bit pattern. rawFromPayload and bytesFromRaw move that
 * raw value to and from wire bytes. wireSize sets every width, and the zero-width types (json,
 * function, unknown) convert to 0 or to no bytes.
 */
#include "wire_value.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace rv::usbsim {

namespace {

bool isSigned(WireType type)
{
    return type == WireType::Int8 || type == WireType::Int16 || type == WireType::Int32
        || type == WireType::Int64;
}

uint64_t widthMask(int bytes)
{
    // Mask of the low 8·bytes bits; for example, 2 bytes gives 0xFFFF. The width of 8 is handled
    // separately because a 64-bit shift is undefined.
    return bytes >= 8 ? ~uint64_t(0) : ((uint64_t(1) << (8 * bytes)) - 1);
}

// Sign-extends the low `bytes` bytes of raw into a full 64-bit signed number.
int64_t signExtend(uint64_t raw, int bytes)
{
    if (bytes >= 8)
        return static_cast<int64_t>(raw);
    const int shift = 64 - 8 * bytes;
    // Moves the value's top bit to bit 63, then shifts it back arithmetically. Example: raw 0xFF
    // with 1 byte becomes -1.
    return static_cast<int64_t>(raw << shift) >> shift;
}

double clampToRange(WireType type, double value)
{
    const int bytes = wireSize(type);
    if (isSigned(type)) {
        // The signed range is -2^(n-1) to 2^(n-1)-1, for example -32768..32767 for int16; ldexp
        // builds these limits exactly.
        const double lo = -std::ldexp(1.0, 8 * bytes - 1);
        const double hi = std::ldexp(1.0, 8 * bytes - 1) - 1.0;
        return std::clamp(value, lo, hi);
    }
    const double hi = std::ldexp(1.0, 8 * bytes) - 1.0;
    return std::clamp(value, 0.0, hi);
}

} // namespace

WireType wireTypeFromName(std::string_view name)
{
    struct Entry { std::string_view name; WireType type; };
    static constexpr Entry kTypes[] = {
        {"float", WireType::Float},     {"bool", WireType::Bool},       {"uint8", WireType::UInt8},
        {"uint16", WireType::UInt16},   {"uint32", WireType::UInt32},   {"uint64", WireType::UInt64},
        {"int8", WireType::Int8},       {"int16", WireType::Int16},     {"int32", WireType::Int32},
        {"int64", WireType::Int64},     {"endpoint_ref", WireType::EndpointRef},
        {"json", WireType::Json},       {"function", WireType::Function},
    };
    for (const auto &entry : kTypes)
        if (entry.name == name)
            return entry.type;
    // Unknown names have width 0, so every conversion treats them as empty.
    return WireType::Other;
}

int wireSize(WireType type)
{
    switch (type) {
    case WireType::Bool:
    case WireType::UInt8:
    case WireType::Int8:
        return 1;
    case WireType::UInt16:
    case WireType::Int16:
        return 2;
    case WireType::Float:
    case WireType::UInt32:
    case WireType::Int32:
    case WireType::EndpointRef:
        return 4;
    case WireType::UInt64:
    case WireType::Int64:
        return 8;
    case WireType::Json:
    case WireType::Function:
    case WireType::Other:
        return 0;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

uint64_t rawFromNumber(WireType type, double value)
{
    const int bytes = wireSize(type);
    if (bytes == 0)
        return 0;
    if (type == WireType::Float) {
        // Out-of-range doubles become infinities, as the board's float arithmetic would make them.
        float narrow = std::numeric_limits<float>::infinity();
        // NaN stays NaN, while finite values beyond float range and infinities become a signed
        // infinity; for example, 1e39 becomes +inf.
        if (std::isnan(value) || std::fabs(value) <= std::numeric_limits<float>::max())
            narrow = static_cast<float>(value);
        else if (value < 0)
            narrow = -narrow;
        return std::bit_cast<uint32_t>(narrow);
    }
    if (type == WireType::Bool)
        return (value != 0.0 && !std::isnan(value)) ? 1 : 0;
    // NaN stores as 0 in every integer type.
    if (std::isnan(value))
        return 0;
    // Rounds half away from zero before clamping: 300.6 as uint8 rounds to 301 and clamps to 255,
    // and -1 as uint16 clamps to 0.
    const double clamped = clampToRange(type, std::round(value));
    // The 64-bit limits are not exact doubles (2^63 - 1 rounds up to 2^63), so converting them
    // back would overflow: saturate explicitly.
    if (type == WireType::UInt64) {
        // The upper limit 2^64-1 rounds to 2^64 as a double, so that case saturates directly.
        if (clamped >= 0x1p64)
            return std::numeric_limits<uint64_t>::max();
        // Values at or above 2^63 are converted after subtracting 2^63, and the top bit is added
        // back as an integer.
        return clamped >= 0x1p63 ? static_cast<uint64_t>(clamped - 0x1p63) + (uint64_t(1) << 63)
                                 : static_cast<uint64_t>(clamped);
    }
    if (type == WireType::Int64 && clamped >= 0x1p63)
        return static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Two's complement through int64_t, then masked to the width: -1 as int16 gives 0xFFFF.
    return static_cast<uint64_t>(static_cast<int64_t>(clamped)) & widthMask(bytes);
}

double numberFromRaw(WireType type, uint64_t raw)
{
    const int bytes = wireSize(type);
    if (bytes == 0)
        return 0.0;
    if (type == WireType::Float)
        return std::bit_cast<float>(static_cast<uint32_t>(raw));
    // Bits above the type's width are ignored.
    raw &= widthMask(bytes);
    if (isSigned(type))
        return static_cast<double>(signExtend(raw, bytes));
    return static_cast<double>(raw);
}

bool rawFromPayload(WireType type, std::span<const uint8_t> payload, uint64_t &raw)
{
    const int bytes = wireSize(type);
    // 8-byte types accept as few as 4 payload bytes. A short int64 is sign-extended from the bytes
    // given, so FF FF FF FF reads as -1, while a short uint64 is zero-extended.
    const std::size_t needed = static_cast<std::size_t>(std::min(bytes, 4));
    if (bytes == 0 || payload.size() < needed)
        return false;
    const std::size_t taken = std::min<std::size_t>(payload.size(), static_cast<std::size_t>(bytes));
    uint64_t value = 0;
    for (std::size_t i = 0; i < taken; ++i)
        value |= static_cast<uint64_t>(payload[i]) << (8 * i);
    if (isSigned(type) && taken < static_cast<std::size_t>(bytes))
        value = static_cast<uint64_t>(signExtend(value, static_cast<int>(taken))) & widthMask(bytes);
    if (type == WireType::Bool)
        value = value != 0 ? 1 : 0;
    raw = value;
    return true;
}

std::vector<uint8_t> bytesFromRaw(WireType type, uint64_t raw)
{
    const int bytes = wireSize(type);
    // Zero-width types give an empty vector.
    std::vector<uint8_t> out(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<uint8_t>(raw >> (8 * i));
    return out;
}

} // namespace rv::usbsim

#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace rv::usbsim {

// The kinds of endpoint a description can list. Values are kept as raw little-endian bits of the
// endpoint's own width, so a read answers exactly the bytes a real board would hold.
enum class WireType {
    Float,
    Bool,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Int8,
    Int16,
    Int32,
    Int64,
    EndpointRef, // a reference to another endpoint: id and checksum, four bytes
    Json,        // endpoint 0, the description itself
    Function,
    Other,       // objects and anything unknown: nothing to read or write
};

WireType wireTypeFromName(std::string_view name);

// Bytes a value of this type occupies on the wire; 0 for the kinds that hold no value.
int wireSize(WireType type);

// Number <-> raw bits. Integers are rounded and saturated to the type's range, bools become 0 or 1,
// floats are narrowed to single precision.
uint64_t rawFromNumber(WireType type, double value);
double numberFromRaw(WireType type, uint64_t raw);

// A write's payload: the host always sends four bytes for integers, even for wider or narrower
// endpoints, so the payload is truncated to the type's width or sign/zero-extended up to it.
// Nothing is stored (the result is false) when the payload is too short to mean anything.
bool rawFromPayload(WireType type, std::span<const uint8_t> payload, uint64_t &raw);

// The little-endian bytes of a value, as many as the type's width.
std::vector<uint8_t> bytesFromRaw(WireType type, uint64_t raw);

} // namespace rv::usbsim

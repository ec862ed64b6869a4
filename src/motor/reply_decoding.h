#pragma once

#include "common/number.h"
#include "common/ordered_map.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace rv {

// What a decoder made of a motor reply: the values in request order as far as the reply
// reached, and an error text when it ended early (the values before the error are good).
template <typename V>
struct Decoded
{
    OrderedMap<int, V> values;
    QString error;

    bool complete() const { return error.isEmpty(); }
};

// Decoders of successful replies: `reply` is the handler's list, the values followed by the
// status byte. Only the bytes before the status byte are read, so a reply one byte short never
// has its status taken for a value byte. Malformed replies give an error, never a wrong read.

// A parameter read (user command 1) for `ids` in request order.
// ASPEP: 4 bytes per id, little-endian int32 for ids below 128, float32 (widened) for the others.
// USB: per id a flag byte (1: float32, 2: uint32, else int32) and 4 little-endian bytes.
Decoded<Number> decodeParameterReply(const std::vector<int> &ids, const QByteArray &reply, bool usbMode);

// Identification strings for `keys` (element ids with the motor bit). Keys of the string type
// (key & 0x38 == 0x20) each take the bytes up to the next 0 byte, one Latin-1 character per byte;
// other keys take nothing. A string without its 0 byte ends the decode with an error.
Decoded<QString> decodeManufactureReply(const std::vector<int> &keys, const QByteArray &reply);

// Raw runtime register values for `keys` (element ids with the motor bit), before conversion.
// ASPEP: by the key's type bits, 0x08 one unsigned byte, 0x10 int16, 0x18 int32, all little-endian;
// keys of other types (strings, raw blocks) take no bytes and are absent from the result.
// USB: per key a flag byte (1: float32, 2: uint32, else int32) and 4 little-endian bytes.
Decoded<Number> decodeRuntimeReply(const std::vector<int> &keys, const QByteArray &reply, bool usbMode);

} // namespace rv

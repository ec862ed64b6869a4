#pragma once

#include "protocol/mcp_requests.h"

#include <QByteArray>
#include <QList>

namespace rv {

class UsbPathMap;
class UsbTransport;

// What the engine's USB mode does on the USB thread for reads and writes through its two path
// maps. The answers have the shape the motor model decodes in every link mode.

// The USB answer record for `keys`, read in order: per key a flag byte and the value as 4 bytes
// little-endian (flag 1: a 32-bit float; 2: an unsigned 32-bit integer beyond the signed range,
// as a uint32 endpoint holds; else a signed 32-bit integer), then a 0 status byte. A key the map lacks ends the read with the single byte [1]. A key without an endpoint,
// an endpoint that gives no number, or one whose read fails on its type answers flag 0, value 0.
// A read that failed on the wire (or found the device not connected) answers the empty record,
// as a time-out does.
QByteArray usbAnswerRecord(const UsbTransport &transport, const UsbPathMap &map, const QList<int> &keys);

// The data element ids of a get request (2 bytes each, low byte first; an odd last byte is not an
// id) as register map keys: the lowest bit cleared, so 73 reads key 72.
QList<int> registerKeys(const QByteArray &idBytes);

// Writes each entry through the parameter map (entries without an endpoint are skipped) and
// returns the number of ids the map lacks; each of them is reported to the caller as [1].
int usbWriteConfigs(const UsbTransport &transport, const UsbPathMap &map, const mcp::ConfigMap &items);

} // namespace rv

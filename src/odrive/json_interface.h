#pragma once

#include "odrive/endpoint.h"
#include "odrive/usb_result.h"

#include <QByteArray>
#include <QJsonArray>

#include <functional>
#include <memory>

namespace rv {

class ODrive;

// A device's interface description and the endpoint tree built from it.
struct JsonInterface
{
    std::unique_ptr<Endpoint> root; // id 0, empty type; children are the top-level entries
    QJsonArray json;                // the decoded description, for the parameter browser
};

// Real descriptions are tens of kilobytes. A device that never ends its description (no empty
// answer) is given up on here instead of holding the program forever.
constexpr qsizetype kMaxInterfaceDescriptionBytes = 1024 * 1024;

// Reads the description from endpoint 0 in chunks, each request asking for the bytes from the
// offset reached so far (devices answer at most 61 bytes, older firmware 30, so the offset
// advances by what actually arrived) until an answer without data. Stores the CRC16 of the bytes
// in the device as its request trailer, then decodes and builds the tree. A failure is logged
// and returned; the device's CRC may then already be the new one. `interrupted` is asked before
// every chunk; when it says yes the fetch fails at once.
UsbResult<JsonInterface> getJsonInterface(ODrive &device, const std::function<bool()> &interrupted = {});

// The largest endpoint id: the id's bit 15 asks the device for an answer.
constexpr int kMaxEndpointId = 0x7FFF;

// The description's bytes (one byte per character, Latin-1) decoded into its top-level array.
UsbResult<QJsonArray> decodeInterfaceDescription(const QByteArray &bytes);

// Adds the nodes of `entries` under `parent`, recursing through "members". An entry with the name
// of an earlier one replaces it where it stood. A malformed entry ends its own list: the entries
// before it (and as much of the malformed one as was read) stay, the rest of that list is
// skipped, and enclosing lists go on.
void populateFromJson(ODrive *device, const QJsonArray &entries, Endpoint &parent);

} // namespace rv

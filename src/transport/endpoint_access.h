#pragma once

#include "common/number.h"
#include "odrive/endpoint.h"
#include "odrive/usb_result.h"
#include "transport/usb_maps.h"

#include <QString>

#include <vector>

namespace rv {

class UsbTransport;

// Single endpoints addressed by a person through their dotted path: the command line's `odrive`
// command and the window's endpoint browser. The transport's own oGet/oSet suit the program's
// fixed endpoints, where a failure is logged and the next poll tries again; here someone waits
// for an answer, so every operation says whether it really happened, and why not.
//
// All of these run on the USB thread (the transport and its tree live there).

// A float endpoint holds a single; showing the double it was widened to would show digits the
// device never had (23.998441696166992 for 23.998442). Integers pass unchanged.
Number asStored(const Number &n);

// Why `value` cannot be written faithfully to `node`; empty when it can. Only a property of a
// type the write carries whole (float, bool, integers up to 32 bits: a 64-bit integer would go
// out as 4 bytes), whose access allows writing, with a finite value inside the type's range
// (integers are truncated toward zero first, as the write does).
QString writeRefusal(const Endpoint *node, const Number &value);

// The value of an integer or float property, with the answer checked: a short or failed answer
// is a failure, never a 0. Unsigned types read as unsigned.
UsbResult<Number> readEndpoint(UsbTransport &transport, const EndpointPath &path);

// Writes after writeRefusal() has nothing to say, and fails when the request did not reach the
// device. The value is the one that went out (12 for 12.5 to an integer, the single for a float).
UsbResult<Number> writeEndpoint(UsbTransport &transport, const EndpointPath &path, const Number &value);

// Calls a function with its arguments and gives its results as stored.
UsbResult<std::vector<Number>> callEndpoint(UsbTransport &transport, const EndpointPath &path,
                                            const Endpoint::Arguments &arguments);

} // namespace rv

#pragma once

namespace rv {

// What the home page can say about the link to the motor.
//   NoLink:     no motor answers (before the first connection, and after a loss);
//   Connecting: a motor answered the handshake, its parameters and first readings are on the way;
//   Live:       readings arrive from the motor on this link.
// Everything the page shows from the motor (gauges, power and voltage, temperatures, charts) is
// current only while Live; otherwise it is the last reading of a link that is gone, or none.
enum class LinkState { NoLink, Connecting, Live };

// Whether the values on screen are stale in `state`: they stay visible (the last seconds before
// a loss are what a technician looks at) but must not pass for live ones.
inline bool valuesStale(LinkState state)
{
    return state != LinkState::Live;
}

} // namespace rv

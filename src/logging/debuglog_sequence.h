#pragma once

#include <cstdint>

namespace rv {

// DebugLogger numbers every record as it reaches logMsgs(), from 1, never reusing a number (not
// even after clear()). The list always holds the newest records in order, trimmed only from its
// front, so the record at index k of logMsgs() has number
// debugLogLastSequence() - logMsgs().size() + 1 + k. A view uses this to tell which records are
// new and which were trimmed, instead of rebuilding its rows.
std::uint64_t debugLogLastSequence();

} // namespace rv

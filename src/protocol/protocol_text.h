#pragma once

#include "logging/debuglogger.h"

#include <QString>

#include <cstdint>

namespace rv {

// Link state of the engine (ASPEP_sm_type), in its fixed order.
enum class AspepState { aspepIdle, aspepConfigured, aspepConnected };
// Receiver state (ASPEP_TL_sm_type).
enum class AspepTlState { waitingPacket, waitingPayload };

// Log texts print an enumeration value as its type's name, a point and the value's name.
QString stateText(AspepState state);   // "ASPEP_sm_type.aspepIdle"
QString stateText(AspepTlState state); // "ASPEP_TL_sm_type.waitingPacket"

// A duration as the log prints it: hours:minutes:seconds with six decimals ("0:00:02.000000").
QString durationText(std::int64_t ms);
// The same text written at `out` (room for 40 characters); the position after it.
char *writeDuration(char *out, std::int64_t ms);

// Whether a line at `level` would be kept. Lines that print whole packets are built only then:
// at a megabyte per second of data-log traffic the text would cost more than the parsing.
inline bool logs(LogLevel level)
{
    return level >= DebugLogger::logLevel();
}

} // namespace rv

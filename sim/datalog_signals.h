#pragma once

#include <cstdint>
#include <optional>

namespace rv::sim {

struct MotorConstants;
struct MotorSnapshot;

// The signals the board can sample, by id with the motor bit set (2001 is phase current A):
// their width in a data-log sample, 16 or 32 bits; nothing for an id the board does not sample.
std::optional<int> dataLogSignalWidth(std::uint16_t id);

// The raw value of one sampled signal, in the units of the matching register (see motor_units.h);
// 16-bit signals saturate, Position wraps. 0 for an id the board does not sample.
std::int32_t dataLogSignalValue(std::uint16_t id, const MotorSnapshot &state, const MotorConstants &c);

// Phase currents A and B in raw current counts, from the d/q currents at the rotor's
// electrical angle (the reverse Park and Clarke transforms a drive uses to command them).
struct PhaseCounts
{
    double a = 0;
    double b = 0;
};
PhaseCounts phaseCurrentCounts(const MotorSnapshot &state, const MotorConstants &c);

} // namespace rv::sim

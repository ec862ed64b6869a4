#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace rv::sim {

enum class ControlMode { Speed, Torque, Position };

// One ramp the host asked for, in the board's own units (the motor shaft, before the gear):
// speed in rpm, torque as a q-current in raw current counts, position in counts of 65536 per
// motor revolution. The host converts from the output shaft before it writes.
struct MotionCommand
{
    ControlMode mode = ControlMode::Speed;
    double target = 0;
    std::int64_t durationMs = 0;

    bool operator==(const MotionCommand &) const = default;
};

// The three raw registers the motion commands write.
bool isMotionRegister(std::uint16_t id);

// Reads a ramp block: a signed 32-bit target followed by the duration (2 bytes for speed and
// torque, 4 for position), little-endian. Nothing for a block of any other length or an id that
// is not a motion register.
std::optional<MotionCommand> parseMotionBlock(std::uint16_t id, const QByteArray &block);

// A straight line from `from` to `to` taking `durationS` seconds; 0 seconds is a step.
struct Ramp
{
    double from = 0;
    double to = 0;
    double durationS = 0;

    double valueAt(double elapsedS) const;
    // Change per second at `elapsedS` (0 once the ramp is over).
    double slopeAt(double elapsedS) const;
};

} // namespace rv::sim

/*
 * parseMotionBlock reads a target, then a duration whose width depends on the register, and
 * refuses leftover bytes. Ramp interpolates linearly between two values over a duration.
 */
#include "motion_command.h"

#include "board_registers.h"
#include "wire.h"

namespace rv::sim {

bool isMotionRegister(std::uint16_t id)
{
    return id == reg::kSpeedRamp || id == reg::kTorqueRamp || id == reg::kPositionRamp;
}

std::optional<MotionCommand> parseMotionBlock(std::uint16_t id, const QByteArray &block)
{
    WireReader reader(block);
    const auto target = reader.u32();
    if (!target)
        return std::nullopt;
    MotionCommand command;
    // The raw 32 bits are read as signed, so negative targets survive.
    command.target = static_cast<std::int32_t>(*target);
    switch (id) {
    case reg::kSpeedRamp:
    case reg::kTorqueRamp: {
        const auto duration = reader.u16();
        if (!duration)
            return std::nullopt;
        command.mode = id == reg::kSpeedRamp ? ControlMode::Speed : ControlMode::Torque;
        command.durationMs = *duration;
        break;
    }
    case reg::kPositionRamp: {
        const auto duration = reader.u32();
        if (!duration)
            return std::nullopt;
        command.mode = ControlMode::Position;
        command.durationMs = *duration;
        break;
    }
    default:
        return std::nullopt;
    }
    // The block must end exactly after the duration, so a longer block is refused.
    if (!reader.atEnd())
        return std::nullopt;
    return command;
}

double Ramp::valueAt(double elapsedS) const
{
    // A duration of zero or less returns the target at once. From 0 to 100 over 2 s, 0.5 s gives 0
    // + 100 × 0.25 = 25.
    if (elapsedS >= durationS || durationS <= 0)
        return to;
    if (elapsedS <= 0)
        return from;
    return from + (to - from) * (elapsedS / durationS);
}

double Ramp::slopeAt(double elapsedS) const
{
    // The slope is zero before the start, after the end, and for a step ramp.
    if (durationS <= 0 || elapsedS < 0 || elapsedS >= durationS)
        return 0;
    return (to - from) / durationS;
}

} // namespace rv::sim

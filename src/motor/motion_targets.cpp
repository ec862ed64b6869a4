/*
 * Turns output-shaft motion requests into the values each link carries. For ASPEP they become
 * signed 32-bit register targets, which are packed with a duration into little-endian ramp blocks.
 * For USB they become doubles that must fit a 32-bit float. Each conversion scales by the gear
 * ratio from MotorUnits and returns nothing when the result cannot be carried, and the block
 * builders pass that refusal on. positionTarget places a requested angle in the revolution the
 * motor is in now.
 */
#include "motor/motion_targets.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace rv {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Truncated toward zero, when the result fits the register.
std::optional<std::int32_t> registerValue(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    // Truncation happens before the range check, so 2147483647.9 becomes 2147483647 and fits,
    // while -2.7 becomes -2.
    const double t = std::trunc(v);
    if (t < static_cast<double>(std::numeric_limits<std::int32_t>::min())
        || t > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(t);
}

std::optional<double> floatValue(double v)
{
    // NaN and infinities fail isfinite, and any magnitude above the float maximum is refused. The
    // double itself is returned unrounded.
    if (!std::isfinite(v) || std::abs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return v;
}

void appendLe(QByteArray &out, std::uint32_t v, int bytes)
{
    // Lowest byte first: 0x1234 with 2 bytes appends 0x34 then 0x12.
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

QByteArray block(std::int32_t target, std::int64_t durationMs, int durationBytes)
{
    QByteArray out;
    // Negative targets keep their two's-complement bits through the unsigned cast: -1 goes out as
    // FF FF FF FF.
    appendLe(out, static_cast<std::uint32_t>(target), 4);
    // Only the low durationBytes bytes are written: 70000 ms (0x11170) with 2 bytes goes out as
    // 0x70 0x11, which is 4464 ms.
    appendLe(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(durationMs)), durationBytes);
    return out;
}

} // namespace

double positionTarget(double lastPositionRad, double positionRad)
{
    double r = std::fmod(lastPositionRad, kTwoPi); // negative for negative positions
    if (r < 0)
        r += kTwoPi;
    // With lastPositionRad 7.0 and positionRad 1.0, r is 7 - 2π ≈ 0.717, so the result is 2π + 1 ≈
    // 7.283.
    return lastPositionRad + positionRad - r;
}

std::optional<std::int32_t> speedRampTarget(const MotorUnits &units, double speedRpm)
{
    return registerValue(speedRpm * units.gearRatio());
}

std::optional<std::int32_t> torqueRampTarget(const MotorUnits &units, double torqueNm)
{
    // The torque is first moved to the motor side by dividing by the gear ratio, then turned into
    // amps and then into the register's current units.
    return registerValue(units.ampsToS16AReal(units.nmToAmps(torqueNm / units.gearRatio())));
}

std::optional<std::int32_t> positionRampTarget(const MotorUnits &units, double targetRad)
{
    // With gear ratio 1, a target of 1 rad gives 10430.378…, which truncates to 10430 counts.
    return registerValue(targetRad * units.gearRatio() * kCountsPerRad);
}

std::optional<QByteArray> speedRampBlock(const MotorUnits &units, double speedRpm, std::int64_t durationMs)
{
    const auto target = speedRampTarget(units, speedRpm);
    return target ? std::optional(block(*target, durationMs, 2)) : std::nullopt;
}

std::optional<QByteArray> torqueRampBlock(const MotorUnits &units, double torqueNm, std::int64_t durationMs)
{
    const auto target = torqueRampTarget(units, torqueNm);
    return target ? std::optional(block(*target, durationMs, 2)) : std::nullopt;
}

std::optional<QByteArray> positionRampBlock(const MotorUnits &units, double targetRad, std::int64_t durationMs)
{
    const auto target = positionRampTarget(units, targetRad);
    return target ? std::optional(block(*target, durationMs, 4)) : std::nullopt;
}

std::optional<double> usbSpeedTarget(const MotorUnits &units, double speedRpm)
{
    // Dividing by 60 gives turns per second: 600 rpm with gear ratio 10 gives 100.
    return floatValue((speedRpm / 60) * units.gearRatio());
}

std::optional<double> usbTorqueTarget(const MotorUnits &units, double torqueNm, int direction)
{
    // A direction of -1 flips the sign. Any other non-zero value scales the torque by itself.
    return floatValue((torqueNm / units.gearRatio()) * (direction != 0 ? direction : 1));
}

std::optional<double> usbPositionTarget(const MotorUnits &units, double targetRad)
{
    // Dividing by 2π gives turns: π rad with gear ratio 2 is 1 motor turn.
    return floatValue(targetRad * units.gearRatio() / kTwoPi);
}

} // namespace rv

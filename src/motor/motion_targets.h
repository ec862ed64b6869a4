#pragma once

#include "motor/conversions.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace rv {

// Raw-type registers the ramp commands write over ASPEP (keys with the motor bit).
namespace ramp_register {
inline constexpr int Speed = 425;
inline constexpr int Torque = 489;
inline constexpr int Position = 937;
} // namespace ramp_register

// 65536 / 2π: position counts per radian.
inline constexpr double kCountsPerRad = 10430.378350470453;

// The absolute position for a requested angle within one output revolution: the start of the
// revolution the motor is in (lastPositionRad minus its non-negative remainder modulo 2π) plus
// the angle. With lastPositionRad −1.0 and 0.5 this is −2π + 0.5.
double positionTarget(double lastPositionRad, double positionRad);

// ASPEP targets: motor-side values truncated toward zero. A target that is not finite or does not
// fit the signed 32-bit register gives nothing: saturated or wrapped, it would drive the motor to a
// place nobody asked for, so the caller refuses the command instead.
std::optional<std::int32_t> speedRampTarget(const MotorUnits &units, double speedRpm);     // speed × G
std::optional<std::int32_t> torqueRampTarget(const MotorUnits &units, double torqueNm);    // ampsToS16A(nmToAmps(torque / G))
std::optional<std::int32_t> positionRampTarget(const MotorUnits &units, double targetRad); // target × G × 65536/2π

// The ramp register blocks: the 4-byte target, then the duration, all little-endian. Speed and
// torque carry 2 duration bytes (so durations above 65535 ms keep their low 16 bits), position 4.
// Nothing when the target is refused.
std::optional<QByteArray> speedRampBlock(const MotorUnits &units, double speedRpm, std::int64_t durationMs);
std::optional<QByteArray> torqueRampBlock(const MotorUnits &units, double torqueNm, std::int64_t durationMs);
std::optional<QByteArray> positionRampBlock(const MotorUnits &units, double targetRad, std::int64_t durationMs);

// USB targets, in motor turns per second, motor-side newton-metres in the driver's direction
// (`direction` 0 counts as 1), and motor turns. The driver takes 32-bit floats: a value that is
// not finite or beyond the float range gives nothing.
std::optional<double> usbSpeedTarget(const MotorUnits &units, double speedRpm);
std::optional<double> usbTorqueTarget(const MotorUnits &units, double torqueNm, int direction);
std::optional<double> usbPositionTarget(const MotorUnits &units, double targetRad);

} // namespace rv

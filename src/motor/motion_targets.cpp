#include "motor/motion_targets.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace rv {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

std::int32_t toInt32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Truncated toward zero; NaN gives 0, infinities the range ends.
std::int32_t truncated(double v)
{
    return toInt32(Number::real(v).toInt());
}

void appendLe(QByteArray &out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

QByteArray block(std::int32_t target, std::int64_t durationMs, int durationBytes)
{
    QByteArray out;
    appendLe(out, static_cast<std::uint32_t>(target), 4);
    appendLe(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(durationMs)), durationBytes);
    return out;
}

} // namespace

double positionTarget(double lastPositionRad, double positionRad)
{
    double r = std::fmod(lastPositionRad, kTwoPi); // negative for negative positions
    if (r < 0)
        r += kTwoPi;
    return lastPositionRad + positionRad - r;
}

std::int32_t speedRampTarget(const MotorUnits &units, double speedRpm)
{
    return truncated(speedRpm * units.gearRatio());
}

std::int32_t torqueRampTarget(const MotorUnits &units, double torqueNm)
{
    return toInt32(units.ampsToS16A(units.nmToAmps(torqueNm / units.gearRatio())));
}

std::int32_t positionRampTarget(const MotorUnits &units, double targetRad)
{
    return truncated(targetRad * units.gearRatio() * kCountsPerRad);
}

QByteArray speedRampBlock(const MotorUnits &units, double speedRpm, std::int64_t durationMs)
{
    return block(speedRampTarget(units, speedRpm), durationMs, 2);
}

QByteArray torqueRampBlock(const MotorUnits &units, double torqueNm, std::int64_t durationMs)
{
    return block(torqueRampTarget(units, torqueNm), durationMs, 2);
}

QByteArray positionRampBlock(const MotorUnits &units, double targetRad, std::int64_t durationMs)
{
    return block(positionRampTarget(units, targetRad), durationMs, 4);
}

double usbSpeedTarget(const MotorUnits &units, double speedRpm)
{
    return (speedRpm / 60) * units.gearRatio();
}

double usbTorqueTarget(const MotorUnits &units, double torqueNm, int direction)
{
    return (torqueNm / units.gearRatio()) * (direction != 0 ? direction : 1);
}

double usbPositionTarget(const MotorUnits &units, double targetRad)
{
    return targetRad * units.gearRatio() / kTwoPi;
}

} // namespace rv

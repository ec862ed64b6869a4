/*
 * Turns the board's parameter store into motor scaling constants, replacing unusable values with
 * fixed defaults, and converts physical quantities into raw register counts. Speed and current
 * scaling use these constants; position, voltage and angle need only their own arguments. toS16,
 * toS32 and wrapS32 then fit each resulting double into a register's width.
 */
#include "motor_units.h"

#include "parameter_store.h"

#include <cmath>
#include <limits>

namespace rv::sim {

namespace {

constexpr double kDefaultRshunt = 0.001;
constexpr double kDefaultGain = 10;

// Rejects NaN, infinities, zero and negatives, so a later division by the value cannot blow up.
double positiveOr(double value, double fallback)
{
    return std::isfinite(value) && value > 0 ? value : fallback;
}

double parameter(const ParameterStore &parameters, int id)
{
    return parameters.value(static_cast<std::uint8_t>(id)).toDouble();
}

} // namespace

MotorConstants motorConstants(const ParameterStore &p)
{
    MotorConstants c;
    const double polePairs = parameter(p, 0);
    // A value outside 1..1000, or NaN (both comparisons fail), gives 21; a fractional 4.7
    // truncates to 4.
    c.polePairs = polePairs >= 1 && polePairs <= 1000 ? static_cast<int>(polePairs) : 21;
    c.speedUnit = positiveOr(parameter(p, 35), 10);
    c.torqueConstant = positiveOr(parameter(p, 131), 0.091);
    const double rshunt = positiveOr(parameter(p, 132), kDefaultRshunt);
    const double gain = positiveOr(parameter(p, 133), kDefaultGain);
    // With the defaults 0.001 and 10 this is 3.3 / 655.36, about 0.00504 A per count.
    c.ampsPerCount = 3.3 / (2 * rshunt * gain * 32768);
    c.phaseResistance = positiveOr(parameter(p, 128), 0.1);
    c.phaseInductance = positiveOr(parameter(p, 129), 0.000241);
    c.maxSpeedRpm = positiveOr(parameter(p, 2), 4500);
    c.currentLimitA = 2 * positiveOr(parameter(p, 1), 5);
    c.overTemperatureC = positiveOr(parameter(p, 32), 90);
    return c;
}

namespace raw {

double speedCounts(double motorRpm, const MotorConstants &c)
{
    return motorRpm * c.speedUnit / 60.0;
}

double currentCounts(double amps, const MotorConstants &c)
{
    return amps / c.ampsPerCount;
}

double positionCounts(double motorRevolutions)
{
    return motorRevolutions * 65536.0;
}

double voltageCounts(double volts, double busVolts)
{
    // The negated comparison makes a NaN bus voltage return 0 as well.
    if (!(busVolts > 0))
        return 0;
    return volts * std::sqrt(3.0) * 32768.0 / busVolts;
}

// Example: 0.5 rotor turns at 21 pole pairs is 10.5 electrical turns; fmod leaves 0.5, giving
// 98304, which is masked to 32768 and read as -32768. Adding 65536 keeps a negative fmod result
// above zero before the unsigned conversion.
std::int16_t electricalAngle(double rotorRevolutions, int polePairs)
{
    // Wrapping through 16 bits maps one electrical turn onto -32768..32767, i.e. -π..π.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(
        static_cast<std::uint64_t>(std::llround(std::fmod(rotorRevolutions * polePairs, 1.0) * 65536.0 + 65536.0))
        & 0xFFFF));
}

std::int16_t toS16(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    // Comparing the rounded value with >= and <= also catches infinities; 40000.4 becomes 32767.
    if (rounded >= std::numeric_limits<std::int16_t>::max())
        return std::numeric_limits<std::int16_t>::max();
    if (rounded <= std::numeric_limits<std::int16_t>::min())
        return std::numeric_limits<std::int16_t>::min();
    return static_cast<std::int16_t>(rounded);
}

std::int32_t toS32(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (rounded <= std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

std::int32_t wrapS32(double value)
{
    if (!std::isfinite(value))
        return 0;
    // fmod keeps the low 32 bits of any double exactly, even beyond the int64 range.
    const double low = std::fmod(std::round(value), 4294967296.0);
    // A negative remainder such as -1 passes through int64 to 0xFFFFFFFF and reads back as -1;
    // 2^32 + 5 comes out as 5.
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(low));
    return static_cast<std::int32_t>(bits);
}

} // namespace raw

} // namespace rv::sim

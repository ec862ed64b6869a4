/*
 * Converts raw motor register values into output-shaft units. MotorUnits reads the gear ratio,
 * speed unit, torque constant, shunt resistance and amplification gain from a ParameterSet once,
 * replacing a zero or non-finite divisor with its catalogue fallback. transformData picks a
 * formula by the register's base id. It also writes the measured position into the RuntimeState
 * and reads the bus voltage from it, so callers share that state across calls.
 */
#include "motor/conversions.h"

#include "logging/debuglogger.h"
#include "motor/motor_state.h"
#include "motor/parameter_catalogue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace rv {

namespace {

// Bus voltage (tenths of a volt) to volts of the voltage registers: 81.68870431893693 is the
// driver's full-scale bus voltage divider.
constexpr double kVoltageScale = 81.68870431893693;

const double kSqrt3 = std::sqrt(3.0);

constexpr std::array kCurrentIds = {2000, 2064, 2128, 2192, 2256, 2320, 2384, 2448};
constexpr std::array kVoltageIds = {2512, 2576, 2640, 2704, 3536, 3600};
constexpr std::array kAngleIds = {reg::ElectricalAngle, 3280};
constexpr std::array kElectricalSpeedIds = {reg::ElectricalSpeed, 3344};

template <std::size_t N>
bool isOneOf(int id, const std::array<int, N> &ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

double parameterOrFallback(const ParameterSet &parameters, int id)
{
    const auto v = parameterValue(parameters, id);
    // A missing parameter reads as 0.0 here; only the three divisors below replace it with the
    // catalogue fallback.
    return v ? v->toDouble() : 0.0;
}

// A divisor that must not be 0: falls back (and says so once per bad spell, since conversions
// run ten times a second and for every data-log sample).
double usableDivisor(const ParameterSet &parameters, int id, const char *name, const char *scales, bool &warned)
{
    const double value = parameterOrFallback(parameters, id);
    if (value != 0.0 && std::isfinite(value)) {
        warned = false;
        return value;
    }
    const double fallback = parameterFallback(id)->toDouble();
    if (!warned) {
        DebugLogger::w(QStringLiteral("%1 is %2, which cannot scale %3; using %4 instead")
                           .arg(QLatin1String(name), realToText(value), QLatin1String(scales), realToText(fallback)));
        warned = true;
    }
    return fallback;
}

// File-scope flags shared by every MotorUnits: a bad value warns once across all instances, and
// warns again only after a usable value has reset the flag.
bool gearRatioWarned = false;
bool speedUnitWarned = false;
bool torqueConstantWarned = false;

} // namespace

MotorUnits::MotorUnits(const ParameterSet &parameters)
    : m_gearRatio(usableDivisor(parameters, param::GearRatio, "GearRatio", "speeds and positions", gearRatioWarned)),
      m_speedUnit(usableDivisor(parameters, param::SpeedUnit, "SpeedUnit", "speeds and positions", speedUnitWarned)),
      // A torque target is divided by it: 0 would ask the motor for full-scale current.
      m_torqueConstant(usableDivisor(parameters, param::TorqueConstant, "TorqueConstant", "torques",
                                     torqueConstantWarned)),
      m_rshunt(parameterOrFallback(parameters, param::Rshunt)),
      m_amplificationGain(parameterOrFallback(parameters, param::AmplificationGain))
{
}

double MotorUnits::s16AToAmps(std::int64_t raw) const
{
    // Example: with Rs × Ag = 0.5, raw 32768 gives 32768 × 3.3 / (2 × 0.5 × 32768) = 3.3 A.
    return static_cast<double>(raw) * 3.3 / (2 * m_rshunt * m_amplificationGain * 32768);
}

double MotorUnits::ampsToS16AReal(double amps) const
{
    return amps * (2 * m_rshunt * m_amplificationGain * 32768) / 3.3;
}

std::int64_t MotorUnits::ampsToS16A(double amps) const
{
    return Number::real(ampsToS16AReal(amps)).toInt();
}

double MotorUnits::s16VToVolts(std::int64_t raw, double busVoltageTenths)
{
    // The tenths are divided by 10 first, so a bus reading of 480 scales as 48 V.
    return static_cast<double>(raw) * (busVoltageTenths / 10 * kVoltageScale / 65536) / (kSqrt3 * 32768);
}

Number transformData(int id, const Number &raw, const MotorUnits &units, RuntimeState &state, bool usbMode)
{
    const int base = id & ~0x7; // the same register whatever motor bits the caller left
    const double g = units.gearRatio();
    const double u = units.speedUnit();
    const double x = raw.toDouble();

    if (base == reg::State)
        return usbMode ? modelStateFromUsb(raw) : raw;
    if (base == reg::Speed || base == reg::SpeedRef)
        return Number::real(usbMode ? x * 60 / g : x * (60 / u) / g);
    // In USB mode currents keep their raw value and kind; voltages, angles and electrical speeds
    // below are converted in both modes.
    if (isOneOf(base, kCurrentIds))
        return usbMode ? raw : Number::real(units.s16AToAmps(raw.toInt()));
    if (isOneOf(base, kVoltageIds)) {
        const auto bus = getRuntimeReg(state.runtimeRegs, reg::BusVoltage);
        // Without a stored bus-voltage reading the bus counts as 0, so every voltage converts to
        // 0.
        return Number::real(MotorUnits::s16VToVolts(raw.toInt(), bus ? bus->toDouble() : 0.0));
    }
    if (base == reg::Position || base == reg::PositionRef) {
        const double rad = usbMode ? x * std::numbers::pi * 2 / g : x * kRadPerCount / g;
        if (base == reg::Position)
            state.lastPositionRad = rad;
        return Number::real(rad);
    }
    if (isOneOf(base, kAngleIds))
        return Number::real(x * kRadPerCount / g);
    if (isOneOf(base, kElectricalSpeedIds))
        return Number::real(x * (60 / u) / g);
    return raw;
}

Number transformData(int id, const Number &raw, const ParameterSet &parameters, RuntimeState &state, bool usbMode)
{
    // Builds a fresh MotorUnits for each value, so the divisor checks and their once-per-spell
    // warnings run on every call.
    return transformData(id, raw, MotorUnits(parameters), state, usbMode);
}

} // namespace rv

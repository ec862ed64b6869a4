#pragma once

#include "common/number.h"
#include "motor/parameter_set.h"
#include "motor/runtime_registers.h"

#include <cstdint>

namespace rv {

// The parameters every conversion between motor registers and output-shaft units needs, read
// once from the set (with the catalogue fallbacks for missing ids). Everything computes in double:
// GearRatio and SpeedUnit are integers in the set, and integer division would truncate speeds.
//
// A GearRatio or SpeedUnit of 0 (or not finite) would turn every speed and position into an
// infinity or NaN on the gauges and in the commands, a TorqueConstant of 0 every torque target into
// full-scale current; such a value is replaced by its fallback (6, 10, 0.091) with a warning line,
// logged once until a usable value is seen again.
class MotorUnits
{
public:
    explicit MotorUnits(const ParameterSet &parameters);

    double gearRatio() const { return m_gearRatio; }          // G
    double speedUnit() const { return m_speedUnit; }          // U
    double torqueConstant() const { return m_torqueConstant; } // Kt, N·m per A
    double rshunt() const { return m_rshunt; }                 // Rs
    double amplificationGain() const { return m_amplificationGain; } // Ag

    // ASPEP current registers: raw × 3.3 / (2 × Rs × Ag × 32768).
    double s16AToAmps(std::int64_t raw) const;
    // The inverse, truncated toward zero (saturating; NaN gives 0).
    std::int64_t ampsToS16A(double amps) const;
    // The inverse before truncation.
    double ampsToS16AReal(double amps) const;
    // Voltage registers, scaled by the bus voltage in tenths of a volt.
    static double s16VToVolts(std::int64_t raw, double busVoltageTenths);

    double ampsToNm(double amps) const { return amps * m_torqueConstant; }
    double nmToAmps(double nm) const { return nm / m_torqueConstant; }
    double nmToOutput(double nm) const { return nm * m_gearRatio; }

private:
    double m_gearRatio;
    double m_speedUnit;
    double m_torqueConstant;
    double m_rshunt;
    double m_amplificationGain;
};

// 2π / 65536: radians per count of the position and angle registers.
inline constexpr double kRadPerCount = 0.00009587379924285257;

// A raw register value in output-shaft units. `id` is the register id with its motor bits
// clear (they are cleared here too). Speeds give output rpm, positions and angles output
// radians, currents amperes, voltages volts; every formula gives a real, other ids keep the raw
// value and its kind. The measured position (2648) is also kept in state.lastPositionRad; the
// voltages read the bus voltage from state.runtimeRegs. Used by the runtime read and by the
// data-log decoder, which build MotorUnits once per reply or packet; the second form reads the
// parameters for this one value.
Number transformData(int id, const Number &raw, const MotorUnits &units, RuntimeState &state, bool usbMode);
Number transformData(int id, const Number &raw, const ParameterSet &parameters, RuntimeState &state, bool usbMode);

} // namespace rv

/*
 * Reduces one runtime record to the values shown on the gauges. Each register is read through
 * getRuntimeReg, with an absent one counting as zero. Bus voltage scaling and the temperature
 * source depend on the link mode.
 */
#include "motor/runtime_summary.h"

#include "motor/motor_state.h"

namespace rv {

namespace {

double value(const RuntimeRecord &record, int id)
{
    // An absent register reads as 0.0, so a partial record still yields a full summary.
    const auto v = getRuntimeReg(record, id);
    return v ? v->toDouble() : 0.0;
}

} // namespace

RuntimeSummary summarizeRuntime(const RuntimeRecord &record, const MotorUnits &units, bool usbMode)
{
    RuntimeSummary s;
    const auto state = getRuntimeReg(record, reg::State);
    s.state = state ? static_cast<int>(state->toInt()) : 0;
    // A missing state is named as state 0.
    s.stateKey = stateName(state.value_or(Number::integer(0)));
    s.speedRpm = value(record, reg::Speed);
    s.speedRefRpm = value(record, reg::SpeedRef);
    s.torqueNm = units.nmToOutput(units.ampsToNm(value(record, reg::Iq)));
    s.torqueRefNm = units.nmToOutput(units.ampsToNm(value(record, reg::IqRef)));
    s.positionRad = value(record, reg::Position);
    // The bridge and serial links report tenths of a volt, USB reports volts.
    s.busVoltage = usbMode ? value(record, reg::BusVoltage) : value(record, reg::BusVoltage) / 10.0;
    s.powerW = value(record, reg::Power);
    if (usbMode) {
        s.motorTempC = static_cast<int>(value(record, reg::MotorTemperature));
        s.driverTempC = static_cast<int>(value(record, reg::DriverTemperature));
    } else {
        // Outside USB one register packs both temperatures: 0x2319 gives motor 0x23 = 35 and
        // driver 0x19 = 25.
        const auto temps = static_cast<std::int64_t>(value(record, reg::Temperatures));
        s.motorTempC = static_cast<int>((temps >> 8) & 0xFF);
        s.driverTempC = static_cast<int>(temps & 0xFF);
    }
    s.faults = static_cast<int>(value(record, reg::Faults));
    return s;
}

} // namespace rv

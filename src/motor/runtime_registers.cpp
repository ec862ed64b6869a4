/*
 * Defines the fixed list of runtime registers read on each cycle, in the order the request sends
 * and the reply returns them. Alongside it are helpers that derive a register's wire type from
 * bits 3-5 of its id, seed a record with zero for every entry, look values up with the motor bit
 * forced on, and encode keys as request bytes.
 */
#include "motor/runtime_registers.h"

namespace rv {

namespace {

// Order is the order of the request and of the reply's values.
constexpr std::array<RuntimeRegisterInfo, kRuntimeRegisterCount> kRegisters = {{
    {reg::State | kMotorBit, "axis0.current_state"},
    {reg::Faults | kMotorBit, "axis0.error"},
    {reg::SystemErrors | kMotorBit, "error"},
    {reg::BusVoltage | kMotorBit, "vbus_voltage"},
    {reg::Temperatures | kMotorBit, ""},
    {reg::Power | kMotorBit, "axis0.controller.mechanical_power"},
    {reg::SpeedRef | kMotorBit, "axis0.controller.vel_setpoint"},
    {reg::Speed | kMotorBit, "axis0.encoder.vel_estimate"},
    {reg::Position | kMotorBit, "axis0.encoder.pos_estimate"},
    {reg::PositionRef | kMotorBit, "axis0.controller.pos_setpoint"},
    {reg::IqRef | kMotorBit, "axis0.motor.current_control.Iq_setpoint"},
    {reg::Iq | kMotorBit, "axis0.motor.current_control.Iq_measured"},
    {reg::IdRef | kMotorBit, "axis0.motor.current_control.Id_setpoint"},
    {reg::Id | kMotorBit, "axis0.motor.current_control.Id_measured"},
    {reg::IA | kMotorBit, "axis0.motor.current_meas_phA"},
    {reg::IB | kMotorBit, "axis0.motor.current_meas_phB"},
    {reg::IC | kMotorBit, "axis0.motor.current_meas_phC"},
    {reg::MotorTemperature | kMotorBit, "axis0.motor.motor_thermistor.temperature"},
    {reg::DriverTemperature | kMotorBit, "axis0.motor.fet_thermistor.temperature"},
}};

} // namespace

ElementType elementTypeOf(int id)
{
    // For example, State | 1 = 73 = 0x49 masks to 0x08, an unsigned byte, and Faults | 1 = 25
    // masks to 0x18, an int32.
    switch (id & 0x38) {
    case 0x08: return ElementType::U8;
    case 0x10: return ElementType::S16;
    case 0x18: return ElementType::S32;
    case 0x20: return ElementType::String;
    case 0x28: return ElementType::Raw;
    default: return ElementType::Unknown;
    }
}

const std::array<RuntimeRegisterInfo, kRuntimeRegisterCount> &runtimeRegisterTable()
{
    return kRegisters;
}

RuntimeRecord defaultRuntimeRecord()
{
    RuntimeRecord record;
    // Each table key gets an integer 0, so lookups find every key before the first read arrives.
    for (const auto &r : kRegisters)
        record.insert(r.key, Number::integer(0));
    return record;
}

std::optional<Number> getRuntimeReg(const RuntimeRecord &record, int id)
{
    // OR-ing the motor bit makes the bare id and the full key reach the same entry: 72 and 73 both
    // look up 73.
    if (const Number *v = record.get(id | kMotorBit))
        return *v;
    return std::nullopt;
}

QByteArray elementIdBytes(const std::vector<int> &keys)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(keys.size() * 2));
    for (const int key : keys) {
        // Each key becomes two bytes, low byte first; for example, SystemErrors | 1 = 3225 =
        // 0x0C99 becomes 0x99, 0x0C. Bits above 16 are not sent.
        out.append(static_cast<char>(key & 0xFF));
        out.append(static_cast<char>((key >> 8) & 0xFF));
    }
    return out;
}

} // namespace rv

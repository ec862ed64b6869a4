/*
 * Gives the simulated board's register store its power-on contents and then keeps the measured
 * registers up to date from the motor model. loadBoardRegisters sets the state-machine integers,
 * defines the raw blocks as empty, stores the two text registers and then publishes a default
 * snapshot, so the measured registers exist before the first model step. publishRuntimeRegisters
 * can then be called on each step to turn physical values into the raw counts the host decodes.
 */
#include "board_registers.h"

#include "datalog_signals.h"
#include "motor_physics.h"
#include "motor_units.h"
#include "register_store.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cmath>

namespace rv::sim {

namespace {

struct IntegerDefault
{
    std::uint16_t id;
    std::int64_t value;
};

// The registers the state machine owns; the measured ones come from the model (below).
constexpr std::array kIntegerDefaults{
    IntegerDefault{reg::kState, state::kIdle},
    IntegerDefault{reg::kFaults, 0},
    IntegerDefault{reg::kSystemErrors, 0},
};

// Rounds to the nearest degree and clamps it into one byte, so each temperature fits its half of
// the packed register: -3.4 °C becomes 0 and 300.6 °C becomes 255.
std::int64_t clampByte(double celsius)
{
    return std::clamp<std::int64_t>(std::llround(celsius), 0, 255);
}

// Raw blocks: the runtime ones are never delivered over this link, the others are written by
// the host's motion commands and data-log configuration.
constexpr std::array kRawRegisters{
    reg::kPositionRef, reg::kPhaseC,     reg::kMotorTemp,     reg::kDriverTemp,
    reg::kSpeedRamp,   reg::kTorqueRamp, reg::kPositionRamp, reg::kDataLogConfig,
};

} // namespace

void loadBoardRegisters(RegisterStore &store)
{
    for (const auto &entry : kIntegerDefaults)
        store.setInteger(entry.id, entry.value);
    for (const auto id : kRawRegisters)
        store.setBytes(id, QByteArray());
    store.setBytes(reg::kFirmwareText, QByteArrayLiteral("SIM-1.0"));
    store.setBytes(reg::kModelText, QByteArrayLiteral("Rotavisor SIM"));
    // Publishing here makes every measured register readable right after loading, before the model
    // has run.
    publishRuntimeRegisters(MotorSnapshot{}, MotorConstants{}, store);
}

void publishRuntimeRegisters(const MotorSnapshot &now, const MotorConstants &c, RegisterStore &store)
{
    // Scaling by ten gives tenths of a volt, so a bus of 24.3 V goes into toS16 as 243.
    store.setInteger(reg::kBusVoltage, raw::toS16(now.busVolts * 10));
    // The motor temperature goes in the high byte and the driver temperature in the low byte: 40
    // °C and 35 °C give 40 << 8 | 35 = 10275.
    store.setInteger(reg::kTemperatures, clampByte(now.motorTempC) << 8 | clampByte(now.driverTempC));
    store.setInteger(reg::kPower, raw::toS16(now.powerW));
    store.setInteger(reg::kSpeedRef, raw::toS32(raw::speedCounts(now.speedRefRpm, c)));
    store.setInteger(reg::kSpeed, raw::toS32(raw::speedCounts(now.speedRpm, c)));
    store.setInteger(reg::kPosition, raw::wrapS32(raw::positionCounts(now.positionRev)));
    store.setInteger(reg::kIqRef, raw::toS16(raw::currentCounts(now.iqRefA, c)));
    store.setInteger(reg::kIq, raw::toS16(raw::currentCounts(now.iqA, c)));
    store.setInteger(reg::kIdRef, raw::toS16(raw::currentCounts(now.idRefA, c)));
    store.setInteger(reg::kId, raw::toS16(raw::currentCounts(now.idA, c)));
    // Only phases A and B get integer registers; phase C is one of the raw blocks defined in
    // loadBoardRegisters.
    const PhaseCounts phases = phaseCurrentCounts(now, c);
    store.setInteger(reg::kPhaseA, raw::toS16(phases.a));
    store.setInteger(reg::kPhaseB, raw::toS16(phases.b));
}

} // namespace rv::sim

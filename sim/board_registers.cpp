#include "board_registers.h"

#include "register_store.h"

#include <QByteArray>

#include <array>

namespace rv::sim {

namespace {

struct IntegerDefault
{
    std::uint16_t id;
    std::int64_t value;
};

// A motor at rest on a 24 V supply at room temperature. Fixed until the physical model
// drives these values.
constexpr std::array kIntegerDefaults{
    IntegerDefault{reg::kState, state::kIdle},
    IntegerDefault{reg::kFaults, 0},
    IntegerDefault{reg::kSystemErrors, 0},
    IntegerDefault{reg::kBusVoltage, 240},
    IntegerDefault{reg::kTemperatures, (31 << 8) | 29},
    IntegerDefault{reg::kPower, 0},
    IntegerDefault{reg::kSpeedRef, 0},
    IntegerDefault{reg::kSpeed, 0},
    IntegerDefault{reg::kPosition, 0},
    IntegerDefault{reg::kIqRef, 0},
    IntegerDefault{reg::kIq, 12},
    IntegerDefault{reg::kIdRef, 0},
    IntegerDefault{reg::kId, -7},
    IntegerDefault{reg::kPhaseA, 15},
    IntegerDefault{reg::kPhaseB, -9},
};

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
}

} // namespace rv::sim

#pragma once

#include "parameter_store.h"
#include "register_store.h"

#include <cstdint>

namespace rv::sim {

// What the board knows about its motor: registers, configuration and the run/stop/fault state
// machine. Time is handed in by the caller (milliseconds on any monotonic scale), so tests can
// step it instead of waiting.
class SimMotor
{
public:
    SimMotor();

    RegisterStore &registers() { return m_registers; }
    const RegisterStore &registers() const { return m_registers; }
    ParameterStore &parameters() { return m_parameters; }

    // Lets time-driven changes (stopping settles to idle) catch up with `nowMs`.
    void advance(std::int64_t nowMs);
    int state() const;

    // Each returns an MCP status code (0 = done).
    int start(std::int64_t nowMs);
    int stop(std::int64_t nowMs);
    int acknowledgeFault(std::int64_t nowMs);

    // A stop ramps down for this long before the motor reports idle.
    static constexpr std::int64_t kStopSettleMs = 300;

private:
    void setState(int code);

    RegisterStore m_registers;
    ParameterStore m_parameters;
    std::int64_t m_idleAtMs = -1;
};

} // namespace rv::sim

#include "sim_motor.h"

#include "board_registers.h"
#include "mcp_codes.h"

namespace rv::sim {

SimMotor::SimMotor()
{
    loadBoardRegisters(m_registers);
}

void SimMotor::advance(std::int64_t nowMs)
{
    if (m_idleAtMs >= 0 && nowMs >= m_idleAtMs) {
        m_idleAtMs = -1;
        if (state() == state::kStopping)
            setState(state::kIdle);
    }
}

int SimMotor::state() const
{
    return static_cast<int>(m_registers.integer(reg::kState));
}

int SimMotor::start(std::int64_t nowMs)
{
    advance(nowMs);
    // A faulted drive refuses to start until the fault is acknowledged.
    if (state() == state::kFault)
        return mcp::kExecutionFailed;
    m_idleAtMs = -1;
    setState(state::kRunning);
    return mcp::kOk;
}

int SimMotor::stop(std::int64_t nowMs)
{
    advance(nowMs);
    if (state() == state::kRunning) {
        setState(state::kStopping);
        m_idleAtMs = nowMs + kStopSettleMs;
    }
    return mcp::kOk;
}

int SimMotor::acknowledgeFault(std::int64_t nowMs)
{
    advance(nowMs);
    if (state() == state::kFault)
        setState(state::kIdle);
    return mcp::kOk;
}

void SimMotor::setState(int code)
{
    m_registers.setInteger(reg::kState, code);
}

} // namespace rv::sim

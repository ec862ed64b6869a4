/*
 * Drives the simulated motor's run/stop/fault state machine and its physical model from time
 * handed in by the caller. advance replays fixed kStepMs steps up to the requested instant and
 * then republishes the runtime registers from the physics snapshot. Each step feeds the drive mode
 * derived from the state into the physics, turns a settled stop into idle, checks for
 * over-temperature and notifies the observers. The state is kept only in the state register, so
 * anything writing that register shares it with this code. start, stop and acknowledgeFault
 * advance first, so their change lands at the request's time rather than at the last step taken.
 */
#include "sim_motor.h"

#include "board_registers.h"
#include "mcp_codes.h"
#include "motor_units.h"

#include <algorithm>

namespace rv::sim {

SimMotor::SimMotor()
{
    loadBoardRegisters(m_registers);
}

MotorConstants SimMotor::constants() const
{
    return motorConstants(m_parameters);
}

void SimMotor::advance(std::int64_t nowMs)
{
    // An equal time is a no-op as well, so repeated calls at one instant neither step nor
    // republish.
    if (nowMs <= m_timeMs)
        return;
    // Caps the replay: after a 7,200,000 ms stall the clock jumps to nowMs - 3,600,000 and only
    // the last hour is stepped, 3,600,000 steps of 1 ms.
    if (nowMs - m_timeMs > kMaxCatchUpMs)
        m_timeMs = nowMs - kMaxCatchUpMs;
    while (m_timeMs < nowMs)
        stepOnce();
    publish();
}

void SimMotor::stepOnce()
{
    const MotorConstants c = constants();
    m_physics.step(static_cast<double>(kStepMs) / 1000, drive(), c);
    m_timeMs += kStepMs;
    // -1 means no pending idle; start and raiseFault clear the deadline, so it only ever ends a
    // stop.
    if (m_idleAtMs >= 0 && m_timeMs >= m_idleAtMs) {
        m_idleAtMs = -1;
        if (state() == state::kStopping)
            setState(state::kIdle);
    }
    // Uses the end-of-step temperature and only while the bridge is driven, so a motor that is
    // idle or already faulted raises nothing however hot it is.
    if (drive() != Drive::Off && snapshot().motorTempC > c.overTemperatureC)
        raiseFault(kOverTemperatureBit);
    // Observers may not add or remove observers from here; a copy keeps the walk safe regardless.
    const std::vector<MotorObserver *> observers = m_observers;
    for (MotorObserver *observer : observers)
        observer->motorStepped(snapshot(), c, m_timeMs);
}

Drive SimMotor::drive() const
{
    switch (state()) {
    case state::kRunning: return Drive::Running;
    case state::kStopping: return Drive::Stopping;
    default: return Drive::Off;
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
    // Drops a pending idle from an earlier STOP, which would otherwise knock the restarted motor
    // back to idle.
    m_idleAtMs = -1;
    setState(state::kRunning);
    // With no command ever given, the motor starts on a default-constructed MotionCommand.
    m_physics.begin(m_command.value_or(MotionCommand{}), constants());
    return mcp::kOk;
}

int SimMotor::stop(std::int64_t nowMs)
{
    advance(nowMs);
    if (state() == state::kRunning) {
        setState(state::kStopping);
        // STOP at 1000 ms: the speed ramps to zero by about 1200 ms and idle is reported on the
        // step that reaches 1300 ms.
        m_idleAtMs = m_timeMs + kStopSettleMs;
        m_physics.beginStop(static_cast<double>(kStopRampMs) / 1000);
    }
    return mcp::kOk;
}

int SimMotor::acknowledgeFault(std::int64_t nowMs)
{
    advance(nowMs);
    if (state() == state::kFault)
        setState(state::kIdle);
    // The fault register is cleared in every state, even when the drive was not faulted.
    m_registers.setInteger(reg::kFaults, 0);
    return mcp::kOk;
}

void SimMotor::command(const MotionCommand &command)
{
    m_command = command;
    // When not running, the command is only stored for the next start.
    if (state() == state::kRunning)
        m_physics.begin(command, constants());
}

void SimMotor::raiseFault(std::uint32_t bits)
{
    m_idleAtMs = -1;
    setState(state::kFault);
    m_registers.setInteger(reg::kFaults, static_cast<std::int32_t>(bits));
}

void SimMotor::zeroPosition()
{
    m_physics.zeroPosition();
    publish();
}

void SimMotor::addObserver(MotorObserver *observer)
{
    m_observers.push_back(observer);
}

void SimMotor::removeObserver(MotorObserver *observer)
{
    // Erase-remove drops every copy of the pointer, and removing one never added changes nothing.
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void SimMotor::setState(int code)
{
    m_registers.setInteger(reg::kState, code);
}

void SimMotor::publish()
{
    // zeroPosition also calls this, so the registers show the new zero at once instead of after
    // the next step.
    publishRuntimeRegisters(snapshot(), constants(), m_registers);
}

} // namespace rv::sim

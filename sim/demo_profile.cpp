#include "demo_profile.h"

#include "board_registers.h"
#include "sim_motor.h"

namespace rv::sim {

std::vector<DemoProfile::Step> DemoProfile::defaultSteps()
{
    // Slow enough to read the needles, wide enough to use both halves of the dial. With the
    // simulator's gear ratio of 6 this is 250, -200, 500 and 100 rpm at the output.
    return {{1500, 3000, 3000}, {-1200, 4000, 3000}, {3000, 4000, 3000}, {600, 3000, 3000}};
}

DemoProfile::DemoProfile(SimMotor &motor, std::vector<Step> steps) : m_motor(motor), m_steps(std::move(steps)) {}

void DemoProfile::hostConnected(std::int64_t nowMs)
{
    m_motor.advance(nowMs);
    if (m_steps.empty() || m_motor.state() != state::kIdle)
        return;
    m_index = 0;
    beginStep(nowMs);
    m_motor.start(nowMs);
}

void DemoProfile::advance(std::int64_t nowMs)
{
    if (m_index < 0 || m_motor.state() != state::kRunning || nowMs < m_stepEndMs)
        return;
    m_index = (m_index + 1) % static_cast<int>(m_steps.size());
    beginStep(nowMs);
}

void DemoProfile::beginStep(std::int64_t nowMs)
{
    const Step &step = m_steps[static_cast<std::size_t>(m_index)];
    m_motor.command(MotionCommand{ControlMode::Speed, step.targetRpm, step.rampMs});
    m_stepEndMs = nowMs + step.rampMs + step.holdMs;
}

} // namespace rv::sim

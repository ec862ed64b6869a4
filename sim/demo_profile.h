#pragma once

#include <cstdint>
#include <vector>

namespace rv::sim {

class SimMotor;

// The simulator's demo motion: once a host has completed its handshake the motor starts itself
// and follows a slow speed profile, so a screenshot or a first look at the program shows moving
// gauges and charts. The motion belongs to the simulator alone; the program never starts a motor
// on its own.
//
// A stop from the host is respected: the profile only moves a running motor and starts it again
// only at the next handshake (a new connection).
class DemoProfile
{
public:
    // One step of the profile: ramp to `targetRpm` (motor shaft) over `rampMs`, then hold.
    struct Step
    {
        double targetRpm;
        std::int64_t rampMs;
        std::int64_t holdMs;
    };

    explicit DemoProfile(SimMotor &motor, std::vector<Step> steps = defaultSteps());

    // A host has just completed its BEACON/PING handshake: start the motor if it is idle.
    void hostConnected(std::int64_t nowMs);
    // Moves to the next step when the present one is over; called with the simulator's clock.
    void advance(std::int64_t nowMs);

    int stepIndex() const { return m_index; }
    static std::vector<Step> defaultSteps();

private:
    void beginStep(std::int64_t nowMs);

    SimMotor &m_motor;
    std::vector<Step> m_steps;
    int m_index = -1;            // -1: not started
    std::int64_t m_stepEndMs = 0;
};

} // namespace rv::sim

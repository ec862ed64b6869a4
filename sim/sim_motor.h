#pragma once

#include "flash_memory.h"
#include "motion_command.h"
#include "motor_physics.h"
#include "parameter_store.h"
#include "register_store.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace rv::sim {

struct MotorConstants;

// Sees every step of the model, with the state at the step's end (a data-log stream samples
// between steps from it).
class MotorObserver
{
public:
    virtual void motorStepped(const MotorSnapshot &state, const MotorConstants &constants, std::int64_t endMs) = 0;

protected:
    ~MotorObserver() = default;
};

// What the board knows about its motor: registers, configuration, the run/stop/fault state
// machine and the physical model behind the runtime registers. Time is handed in by the caller
// (milliseconds on any monotonic scale, starting at 0): the program's clock timer and every
// request move it forward, tests step it explicitly. The model advances in fixed 1 ms steps, so
// the same commands at the same times always give the same values.
class SimMotor
{
public:
    SimMotor();
    SimMotor(const SimMotor &) = delete;
    SimMotor &operator=(const SimMotor &) = delete;

    RegisterStore &registers() { return m_registers; }
    const RegisterStore &registers() const { return m_registers; }
    ParameterStore &parameters() { return m_parameters; }
    const ParameterStore &parameters() const { return m_parameters; }
    // The board's program flash, written by the bootloader over whichever link the update uses.
    FlashMemory &flash() { return m_flash; }

    // Steps the model up to `nowMs` and publishes the runtime registers. Time never runs back:
    // an earlier `nowMs` changes nothing.
    void advance(std::int64_t nowMs);
    std::int64_t timeMs() const { return m_timeMs; }
    int state() const;

    // Each returns an MCP status code (0 = done).
    int start(std::int64_t nowMs);
    int stop(std::int64_t nowMs);
    int acknowledgeFault(std::int64_t nowMs);

    // A ramp from the host. While the motor runs it starts at once; otherwise it waits for START,
    // which always (re)starts the last command given.
    void command(const MotionCommand &command);
    // Trips the drive: fault state, `bits` in the fault register, the bridge switched off.
    void raiseFault(std::uint32_t bits);
    // The present position becomes zero.
    void zeroPosition();

    const MotorSnapshot &snapshot() const { return m_physics.snapshot(); }
    MotorConstants constants() const;

    // Samples per second of the data log, whichever link asks for it.
    int dataLogRate() const { return m_dataLogRate; }
    void setDataLogRate(int samplesPerSecond) { m_dataLogRate = samplesPerSecond; }

    void addObserver(MotorObserver *observer);
    void removeObserver(MotorObserver *observer);

    static constexpr std::int64_t kStepMs = 1;
    // A stop ramps the speed down to zero over kStopRampMs, lets the speed loop settle and
    // reports idle kStopSettleMs after the STOP.
    static constexpr std::int64_t kStopRampMs = 200;
    static constexpr std::int64_t kStopSettleMs = 300;
    // A longer stall of the clock (a suspended machine) is not replayed step by step.
    static constexpr std::int64_t kMaxCatchUpMs = 3'600'000;
    static constexpr std::uint32_t kOverTemperatureBit = 0x08;
    static constexpr int kDefaultDataLogRate = 1000;

private:
    void stepOnce();
    void setState(int code);
    Drive drive() const;
    void publish();

    RegisterStore m_registers;
    ParameterStore m_parameters;
    FlashMemory m_flash;
    MotorPhysics m_physics;
    std::vector<MotorObserver *> m_observers;
    std::optional<MotionCommand> m_command;
    std::int64_t m_timeMs = 0;
    std::int64_t m_idleAtMs = -1;
    int m_dataLogRate = kDefaultDataLogRate;
};

} // namespace rv::sim

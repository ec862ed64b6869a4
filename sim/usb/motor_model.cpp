/*
 * Advances a rotor model to the moment of each transfer: advanceTo first walks any running timed
 * procedure phase by phase, simulating up to each phase end and writing what that phase leaves
 * behind, then simulates the rest and publishes. Each simulate call reads the settings once
 * through readInputs, covers any part of the gap beyond five seconds in closed form, and steps the
 * rest in equal slices of at most a millisecond. The axis state lives only in the current_state
 * endpoint, while MotionState keeps the exact motion, set-points, currents, temperatures and the
 * running procedure.
 */
#include "motor_model.h"

#include "axis_codes.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace rv::usbsim {

namespace {

// The rotor and its gearbox, seen from the motor shaft (torque in N.m, motion in turns).
constexpr double kInertia = 2e-4;        // N.m per turn/s^2
// Together with kCoulombFriction this sets the steady speed under a held torque: 0.04 N.m leaves
// 0.03 N.m after Coulomb friction, so 0.03 / 0.003 = 10 turns/s.
constexpr double kViscousFriction = 0.003; // N.m per turn/s
constexpr double kCoulombFriction = 0.01; // N.m
// A time constant: after 0.08 s the rotor has closed about 63 % of the gap to its target, after
// 0.24 s about 95 %.
constexpr double kDrivenLag = 0.08;      // s, how fast the rotor follows the controller's velocity target
constexpr double kCoastLag = 0.4;        // s, how fast an idle rotor runs down
constexpr double kCurrentLag = 0.002;    // s, current loop
constexpr double kMaxStiffness = 100.0;  // 1/s; stiffer loops than this would need a finer step
constexpr double kScanVelocity = 0.5;    // turns/s while the encoder calibration sweeps
constexpr double kTrueResistance = 0.1;  // ohm, what a motor calibration measures
constexpr double kTrueInductance = 0.000241;

// The heat sinks.
constexpr double kAmbient = 25.0;
constexpr double kFetLag = 20.0;         // s
constexpr double kMotorLag = 60.0;

// simulate cuts each span into equal steps no longer than this: 2.5 ms becomes ceil(2.5) = 3 steps
// of about 0.83 ms.
constexpr double kStep = 0.001;          // s
// A 65 s gap is handled as 60 s in closed form by fastForward, then the last 5 s in 5000 regular
// steps.
constexpr double kDetailedSpan = 5.0;    // s; longer gaps (between host processes) are skipped over

struct Phase
{
    int state;
    int durationMs;
};

// The timed procedures: the full calibration sequence measures the motor, then sweeps the encoder.
std::span<const Phase> phasesOf(int procedure)
{
    // The full sequence runs 500 ms of motor calibration, then 1000 ms of encoder offset
    // calibration, 1.5 s in all.
    static constexpr Phase kFull[] = {{kStateMotorCalibration, 500}, {kStateEncoderOffsetCalibration, 1000}};
    static constexpr Phase kMotor[] = {{kStateMotorCalibration, 500}};
    static constexpr Phase kOffset[] = {{kStateEncoderOffsetCalibration, 1000}};
    static constexpr Phase kIndex[] = {{kStateIndexSearch, 300}};
    static constexpr Phase kDirection[] = {{kStateDirectionFind, 300}};
    static constexpr Phase kHallPolarity[] = {{kStateHallPolarityCalibration, 300}};
    static constexpr Phase kHallPhase[] = {{kStateHallPhaseCalibration, 300}};
    switch (procedure) {
    case kStateFullCalibration: return kFull;
    case kStateMotorCalibration: return kMotor;
    case kStateEncoderOffsetCalibration: return kOffset;
    case kStateIndexSearch: return kIndex;
    case kStateDirectionFind: return kDirection;
    case kStateHallPolarityCalibration: return kHallPolarity;
    case kStateHallPhaseCalibration: return kHallPhase;
    // An empty span marks a state with no timed procedure; enterState flags such requests as
    // invalid unless they are idle or closed loop.
    default: return {};
    }
}

struct PhaseAt
{
    int index = -1; // -1: the procedure is over
    int state = kStateIdle;
    int64_t startMs = 0;
    int64_t endMs = 0;
};

// Phase starts accumulate from procedureStartMs and the first phase ending after atMs wins. For a
// full calibration started at 1000, atMs 1700 passes phase 0 (ending 1500) and lands in phase 1
// with start 1500 and end 2500; atMs 2500 returns index -1. A moment before procedureStartMs also
// lands in phase 0.
PhaseAt phaseAt(int procedure, int64_t procedureStartMs, int64_t atMs)
{
    PhaseAt at;
    int64_t start = procedureStartMs;
    const auto phases = phasesOf(procedure);
    for (std::size_t i = 0; i < phases.size(); ++i) {
        const int64_t end = start + phases[i].durationMs;
        if (atMs < end) {
            at.index = static_cast<int>(i);
            at.state = phases[i].state;
            at.startMs = start;
            at.endMs = end;
            return at;
        }
        start = end;
    }
    return at;
}

// Enumerations and bit sets read from endpoints; another description may type them as floats, so
// anything out of range counts as 0 instead of being converted blindly.
int asInt(double value)
{
    // The 1e9 bound keeps the cast inside int range; the cast truncates toward zero, so 2.7 reads
    // as 2.
    return std::isfinite(value) && std::fabs(value) < 1e9 ? static_cast<int>(value) : 0;
}

uint32_t asBits(double value)
{
    // 4294967296 is 2^32, one past the largest uint32_t; negative values read as 0.
    return std::isfinite(value) && value >= 0 && value < 4294967296.0 ? static_cast<uint32_t>(value) : 0;
}

double friction(double vel)
{
    // tanh instead of a hard sign keeps the rotor from chattering around standstill.
    return kViscousFriction * vel + kCoulombFriction * std::tanh(vel / 0.05);
}

// The steady velocity at which friction takes up a constant torque.
double velocityForTorque(double torque)
{
    if (std::fabs(torque) <= kCoulombFriction)
        return 0.0;
    return (torque - std::copysign(kCoulombFriction, torque)) / kViscousFriction;
}

// The exact solution of a first-order lag over h, not an Euler step: one call over 2h equals two
// calls over h, and with h = lag a value of 0 heading for 1 reaches about 0.632.
double approach(double value, double target, double h, double lag)
{
    return target + (value - target) * std::exp(-h / lag);
}

// Rate limiting: from 0 toward 1 with maxChange 0.01 gives 0.01; a target within maxChange is
// reached exactly.
double moveToward(double value, double target, double maxChange)
{
    return value + std::clamp(target - value, -maxChange, maxChange);
}

} // namespace

// The settings, sanitised and read once per simulate call, so every step of a span works from the
// same values.
struct MotorModel::Inputs
{
    int controlMode = kControlPosition;
    int inputMode = kInputPassthrough;
    double inputPos = 0, inputVel = 0, inputTorque = 0, mitKp = 0, mitKd = 0;
    double posGain = 0, velLimit = 0, torqueModeVelLimit = 0, velRampRate = 0, torqueRampRate = 0;
    double filterBandwidth = 0, trapVelLimit = 0, torqueConstant = 0, currentLim = 0;
    double calibrationCurrent = 0;
};

MotorModel::MotorModel(EndpointValues &values)
    : m_values(values)
    , m_ids(values.description())
{
}

MotorModel::Inputs MotorModel::readInputs() const
{
    // Non-finite settings would poison the motion for good; they count as absent.
    const auto n = [this](int id) {
        const double value = m_values.number(id);
        return std::isfinite(value) ? value : 0.0;
    };
    Inputs in;
    in.controlMode = asInt(n(m_ids.controlMode));
    in.inputMode = asInt(n(m_ids.inputMode));
    in.inputPos = n(m_ids.inputPos);
    in.inputVel = n(m_ids.inputVel);
    in.inputTorque = n(m_ids.inputTorque);
    in.mitKp = std::max(0.0, n(m_ids.mitKp));
    in.mitKd = std::max(0.0, n(m_ids.mitKd));
    in.posGain = std::clamp(n(m_ids.posGain), 0.0, kMaxStiffness);
    const double limit = std::fabs(n(m_ids.velLimit));
    // With the limit disabled the clamps in step use 1e9 turns/s, which no motion here reaches; a
    // negative limit counts by its magnitude.
    in.velLimit = n(m_ids.enableVelLimit) != 0 ? limit : 1e9;
    // Torque mode is limited only when both flags are set, since it copies the already resolved
    // velLimit.
    in.torqueModeVelLimit = n(m_ids.enableTorqueModeVelLimit) != 0 ? in.velLimit : 1e9;
    in.velRampRate = std::fabs(n(m_ids.velRampRate));
    in.torqueRampRate = std::fabs(n(m_ids.torqueRampRate));
    in.filterBandwidth = std::max(0.0, n(m_ids.inputFilterBandwidth));
    in.trapVelLimit = std::fabs(n(m_ids.trapVelLimit));
    in.torqueConstant = std::max(1e-4, std::fabs(n(m_ids.torqueConstant)));
    // A current limit of 0 makes maxTorque 0 and pins iq_setpoint at 0 in closed loop.
    in.currentLim = std::fabs(n(m_ids.currentLim));
    in.calibrationCurrent = std::fabs(n(m_ids.calibrationCurrent));
    return in;
}

// The axis state has no copy in MotionState; the current_state endpoint is read back every time.
int MotorModel::currentState() const
{
    return asInt(m_values.number(m_ids.currentState));
}

void MotorModel::boot(int64_t nowMs)
{
    m_state = MotionState{};
    m_state.lastMs = nowMs;
    m_state.bootMs = nowMs;
    m_values.setNumber(m_ids.currentState, kStateIdle);
    publish(nowMs);
}

void MotorModel::restore(const MotionState &state)
{
    m_state = state;
}

// Moving the set-point with the position keeps position control from pulling the rotor back;
// velocity is untouched and non-finite input is ignored.
void MotorModel::setPosition(double turns)
{
    if (std::isfinite(turns)) {
        m_state.pos = turns;
        m_state.posSetpoint = turns;
        publish(m_state.lastMs);
    }
}

void MotorModel::advanceTo(int64_t nowMs)
{
    // A clock that went backwards (the state file outlived a restart of the machine) just waits.
    if (nowMs <= m_state.lastMs)
        return;
    // Procedures run first: they simulate up to each phase boundary and apply that phase's results
    // at that moment, leaving lastMs at the last boundary for simulate to continue from.
    runProcedures(nowMs);
    simulate(m_state.lastMs, nowMs);
    publish(nowMs);
}

// Example: a full calibration started at 0, lastMs 200, untilMs 2000 simulates 200 to 500 and
// marks the motor calibrated, simulates 500 to 1500 and marks the encoder ready, then finds no
// phase at 1500 and returns to idle. With untilMs 1000 it stops in the encoder phase, with
// current_state showing it.
void MotorModel::runProcedures(int64_t untilMs)
{
    while (m_state.procedure != 0) {
        const PhaseAt phase = phaseAt(m_state.procedure, m_state.procedureStartMs, m_state.lastMs);
        if (phase.index < 0) {
            m_state.procedure = 0;
            m_values.setNumber(m_ids.currentState, kStateIdle);
            return;
        }
        m_values.setNumber(m_ids.currentState, phase.state);
        if (phase.endMs > untilMs)
            return;
        // This moves lastMs to the phase end, so the next pass of the loop finds the following
        // phase.
        simulate(m_state.lastMs, phase.endMs);
        // What each step leaves behind once it has run its course.
        switch (phase.state) {
        case kStateMotorCalibration:
            m_values.setNumber(m_ids.motorCalibrated, 1);
            m_values.setNumber(m_ids.phaseResistance, kTrueResistance);
            m_values.setNumber(m_ids.phaseInductance, kTrueInductance);
            break;
        case kStateEncoderOffsetCalibration:
            m_values.setNumber(m_ids.encoderReady, 1);
            m_values.setNumber(m_ids.phaseOffset, 1179);
            m_values.setNumber(m_ids.phaseOffsetFloat, 0.4375);
            break;
        case kStateIndexSearch:
            m_values.setNumber(m_ids.indexFound, 1);
            break;
        default:
            break;
        }
    }
}

void MotorModel::onWritten(int id, int64_t nowMs)
{
    if (id < 0)
        return;
    if (id == m_ids.requestedState) {
        const int requested = asInt(m_values.number(m_ids.requestedState));
        // The board takes the request and clears it, like the real one.
        m_values.setNumber(m_ids.requestedState, 0);
        enterState(requested, nowMs);
    } else if (id == m_ids.controlMode || id == m_ids.inputMode) {
        // A new mode starts from where the rotor is, not from stale set-points.
        m_state.posSetpoint = m_state.pos;
        m_state.velSetpoint = m_state.vel;
        m_state.torqueSetpoint = 0.0;
    }
    publish(nowMs);
}

// Requests for idle or closed loop cancel a running procedure without applying its remaining
// results.
void MotorModel::enterState(int requested, int64_t nowMs)
{
    switch (requested) {
    case 0:
        return;
    case kStateIdle:
        m_state.procedure = 0;
        m_values.setNumber(m_ids.currentState, kStateIdle);
        return;
    case kStateClosedLoop:
        m_state.procedure = 0;
        if (currentState() != kStateClosedLoop) {
            // Hold the present position: a stale input_pos would make the rotor jump.
            m_state.posSetpoint = m_state.pos;
            m_state.velSetpoint = 0.0;
            m_state.torqueSetpoint = 0.0;
            // Writing input_pos too makes the next step's position target equal to where the rotor
            // is.
            m_values.setNumber(m_ids.inputPos, m_state.pos);
        }
        m_values.setNumber(m_ids.currentState, kStateClosedLoop);
        return;
    default:
        if (!phasesOf(requested).empty()) {
            m_state.procedure = requested;
            m_state.procedureStartMs = nowMs;
            m_values.setNumber(m_ids.currentState, phasesOf(requested).front().state);
            return;
        }
        // An unknown state leaves the current state as it is and ORs the invalid-state bit into
        // the existing error bits.
        const uint32_t error = asBits(m_values.number(m_ids.axisError));
        m_values.setNumber(m_ids.axisError, error | kAxisErrorInvalidState);
        return;
    }
}

void MotorModel::simulate(int64_t fromMs, int64_t toMs)
{
    if (toMs <= fromMs)
        return;
    const Inputs in = readInputs();
    double span = static_cast<double>(toMs - fromMs) / 1000.0;
    if (span > kDetailedSpan) {
        fastForward(span - kDetailedSpan, in);
        span = kDetailedSpan;
    }
    const int steps = std::max(1, static_cast<int>(std::ceil(span / kStep)));
    const double h = span / steps;
    for (int i = 0; i < steps; ++i) {
        // The start time of step i: from 0 to 3 ms with h = 1 ms, steps begin at 0, 1 and 2 ms;
        // step uses it to find the calibration phase.
        const auto atMs = toMs - static_cast<int64_t>(std::llround((steps - i) * h * 1000.0));
        step(h, atMs, in);
    }
    m_state.lastMs = toMs;
}

void MotorModel::fastForward(double seconds, const Inputs &in)
{
    const bool closedLoop = currentState() == kStateClosedLoop;
    if (closedLoop && in.controlMode == kControlPosition) {
        m_state.pos = in.inputPos; // long settled on its target
        m_state.posSetpoint = in.inputPos;
        m_state.vel = 0.0;
    } else if (closedLoop) {
        m_state.pos += m_state.vel * seconds;
    } else {
        const double decay = std::exp(-seconds / kCoastLag);
        // The integral of an exponential run-down: starting at 2 turns/s, a long coast adds 2 *
        // 0.4 = 0.8 turns.
        m_state.pos += m_state.vel * kCoastLag * (1.0 - decay);
        m_state.vel *= decay;
    }
    // The currents are not advanced here, so heat over the whole gap uses those at its start.
    const double heat = m_state.iq * m_state.iq + m_state.id * m_state.id;
    const double armed = closedLoop ? 1.0 : 0.0;
    m_state.fetTemp = approach(m_state.fetTemp, kAmbient + 6.0 * armed + 0.05 * heat, seconds, kFetLag);
    m_state.motorTemp = approach(m_state.motorTemp, kAmbient + 3.0 * armed + 0.08 * heat, seconds, kMotorLag);
}

void MotorModel::step(double h, int64_t atMs, const Inputs &in)
{
    const int state = currentState();
    const bool closedLoop = state == kStateClosedLoop;
    const PhaseAt phase = phaseAt(m_state.procedure, m_state.procedureStartMs, atMs);
    const bool calibrating = m_state.procedure != 0 && phase.index >= 0;
    const double maxTorque = in.torqueConstant * in.currentLim;

    double target = 0.0;
    double lag = kCoastLag;
    bool torqueCommanded = false;
    if (closedLoop) {
        lag = kDrivenLag;
        switch (in.controlMode) {
        case kControlPosition:
            if (in.inputMode == kInputMit) {
                // Spring and damper: kp pulls towards input_pos, kd towards input_vel.
                const double damping = in.mitKd + kViscousFriction;
                const double stiffness = std::min(in.mitKp / damping, kMaxStiffness);
                m_state.posSetpoint = in.inputPos;
                target = (in.mitKd * in.inputVel + in.inputTorque) / damping
                    + stiffness * (in.inputPos - m_state.pos);
            } else {
                // The position filter eases toward input_pos with time constant 1 / bandwidth
                // (bandwidth 20 gives 0.05 s, never slower than 10 s); trap-traj moves the
                // set-point at trapVelLimit, so a limit of 0 holds it; other modes take input_pos
                // directly.
                if (in.inputMode == kInputPosFilter)
                    m_state.posSetpoint = approach(m_state.posSetpoint, in.inputPos, h,
                                                   1.0 / std::max(in.filterBandwidth, 0.1));
                else if (in.inputMode == kInputTrapTraj)
                    m_state.posSetpoint = moveToward(m_state.posSetpoint, in.inputPos, in.trapVelLimit * h);
                else
                    m_state.posSetpoint = in.inputPos;
                const double feedForward = in.inputMode == kInputPassthrough ? in.inputVel : 0.0;
                // A posGain of 20 and a set-point 0.1 turns ahead give a target of 2 turns/s.
                target = in.posGain * (m_state.posSetpoint - m_state.pos) + feedForward;
            }
            target = std::clamp(target, -in.velLimit, in.velLimit);
            m_state.velSetpoint = target;
            break;
        case kControlVelocity:
            m_state.velSetpoint = in.inputMode == kInputVelRamp
                ? moveToward(m_state.velSetpoint, in.inputVel, in.velRampRate * h)
                : in.inputVel;
            target = std::clamp(m_state.velSetpoint, -in.velLimit, in.velLimit);
            break;
        case kControlVoltage:
        case kControlTorque:
        default:
            m_state.torqueSetpoint = in.inputMode == kInputTorqueRamp
                ? moveToward(m_state.torqueSetpoint, in.inputTorque, in.torqueRampRate * h)
                : in.inputTorque;
            m_state.torqueSetpoint = std::clamp(m_state.torqueSetpoint, -maxTorque, maxTorque);
            // The rotor heads for the speed where friction absorbs the torque: 0.04 N.m gives 10
            // turns/s. If that exceeds the torque-mode limit, say 5, the target is clamped to 5
            // and torqueCommanded goes false, so the current is then derived from the motion
            // instead of the set-point.
            target = velocityForTorque(m_state.torqueSetpoint);
            torqueCommanded = std::fabs(target) <= in.torqueModeVelLimit;
            target = std::clamp(target, -in.torqueModeVelLimit, in.torqueModeVelLimit);
            break;
        }
    } else if (calibrating) {
        lag = kDrivenLag;
        // Motor calibration holds the rotor still; other phases sweep out for the first half and
        // back for the second, e.g. +0.5 turns/s for the first 500 ms of a 1000 ms phase.
        const bool sweeps = phase.state != kStateMotorCalibration;
        const bool outward = atMs < phase.startMs + (phase.endMs - phase.startMs) / 2;
        target = sweeps ? (outward ? kScanVelocity : -kScanVelocity) : 0.0;
    }

    const double vel = approach(m_state.vel, target, h, lag);
    const double accel = (vel - m_state.vel) / h;
    m_state.pos += 0.5 * (m_state.vel + vel) * h;
    m_state.vel = vel;

    if (closedLoop) {
        // Without a commanded torque the current supplies inertia plus friction: steady at 1
        // turn/s that is about 0.013 N.m.
        const double torque = torqueCommanded ? m_state.torqueSetpoint : kInertia * accel + friction(vel);
        m_state.iqSetpoint = std::clamp(torque / in.torqueConstant, -in.currentLim, in.currentLim);
        m_state.idSetpoint = 0.0;
    } else if (calibrating) {
        // Motor calibration pushes current along d to measure R and L; the sweep holds a lock-in current.
        const bool measuring = phase.state == kStateMotorCalibration;
        m_state.idSetpoint = measuring ? in.calibrationCurrent : 0.0;
        m_state.iqSetpoint = measuring ? 0.0 : in.calibrationCurrent;
    } else {
        m_state.iqSetpoint = 0.0;
        m_state.idSetpoint = 0.0;
    }
    m_state.iq = approach(m_state.iq, m_state.iqSetpoint, h, kCurrentLag);
    m_state.id = approach(m_state.id, m_state.idSetpoint, h, kCurrentLag);

    // Heating targets rise with the square of the current: armed with 4 A of iq, the FET heads for
    // 25 + 6 + 0.8 = 31.8 and the motor for 25 + 3 + 1.28 = 29.28.
    const double heat = m_state.iq * m_state.iq + m_state.id * m_state.id;
    const double armed = (closedLoop || calibrating) ? 1.0 : 0.0;
    m_state.fetTemp = approach(m_state.fetTemp, kAmbient + 6.0 * armed + 0.05 * heat, h, kFetLag);
    m_state.motorTemp = approach(m_state.motorTemp, kAmbient + 3.0 * armed + 0.08 * heat, h, kMotorLag);
}

} // namespace rv::usbsim

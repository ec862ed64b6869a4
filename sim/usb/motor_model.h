#pragma once

#include "endpoint_values.h"
#include "motor_ids.h"

#include <QJsonObject>

#include <cstdint>

namespace rv::usbsim {

// What the model keeps between updates beyond the endpoint values themselves: the rotor's exact
// motion (endpoint values are single precision and would drift if integrated in place), the
// set-points of the input filters and ramps, temperatures, and the calibration in progress.
struct MotionState
{
    int64_t lastMs = 0;  // model time, steady-clock milliseconds
    int64_t bootMs = 0;
    int procedure = 0;   // the requested state whose timed procedure is running, 0 when none
    int64_t procedureStartMs = 0;
    double pos = 0.0;    // turns
    double vel = 0.0;    // turns/s
    double posSetpoint = 0.0;
    double velSetpoint = 0.0;
    double torqueSetpoint = 0.0;
    double iq = 0.0;     // A
    double id = 0.0;
    double iqSetpoint = 0.0;
    double idSetpoint = 0.0;
    double fetTemp = 25.0;
    double motorTemp = 25.0;

    QJsonObject toJson() const;
    static MotionState fromJson(const QJsonObject &object);
};

// A small physical model of the motor behind axis0: a rotor with inertia and friction that follows
// the controller's velocity target with a first-order lag, the current that this takes, a supply
// that sags under load, heating while the bridge is armed, and the timed calibration states.
// The board has no thread or timer of its own, so the model is advanced lazily to "now" on every
// transfer; advancing in one step or in many gives the same motion.
class MotorModel
{
public:
    explicit MotorModel(EndpointValues &values);

    // Power-on: idle and at rest at position 0, ambient temperatures, model time = nowMs.
    void boot(int64_t nowMs);
    void advanceTo(int64_t nowMs);
    // The host wrote endpoint `id` (already stored): react to state requests and mode changes.
    void onWritten(int id, int64_t nowMs);
    // The encoder's set_linear_count: the position jumps, the motion does not.
    void setPosition(double turns);
    double position() const { return m_state.pos; }

    const MotionState &state() const { return m_state; }
    void restore(const MotionState &state);

private:
    struct Inputs;

    void enterState(int requested, int64_t nowMs);
    void runProcedures(int64_t untilMs);
    void simulate(int64_t fromMs, int64_t toMs);
    void fastForward(double seconds, const Inputs &in);
    void step(double h, int64_t atMs, const Inputs &in);
    void publish(int64_t nowMs);
    Inputs readInputs() const;
    int currentState() const;

    EndpointValues &m_values;
    MotorIds m_ids;
    MotionState m_state;
};

} // namespace rv::usbsim

#pragma once

#include "motion_command.h"
#include "motor_units.h"

namespace rv::sim {

// What the model shows the outside at one instant, in engineering units at the motor shaft.
struct MotorSnapshot
{
    double speedRpm = 0;
    double speedRefRpm = 0;
    double positionRev = 0; // since the last zeroing
    double rotorRev = 0;    // never zeroed: the electrical angle follows the magnets, not the user
    double iqA = 0;
    double iqRefA = 0;
    double idA = 0;         // field-oriented control holds the d-current at zero
    double idRefA = 0;
    double busVolts = 24.0;
    double powerW = 0;      // mechanical power at the shaft; negative while braking
    double motorTempC = 31;
    double driverTempC = 29;

    // The same state `seconds` earlier, for samples taken between two model steps: over a
    // millisecond only the angle moves noticeably, so the rest is held.
    MotorSnapshot before(double seconds) const;
};

// How much of the bridge is switching.
enum class Drive {
    Off,      // idle or faulted: no current, the rotor coasts
    Stopping, // ramping the speed down to zero
    Running,  // following the last motion command
};

// A small servo motor on a bench supply: the drive's speed, position and current loops are taken
// as first-order lags, the rotor as an inertia with viscous friction, the supply as 24 V behind a
// small resistance, and motor and driver as first-order thermal masses.
class MotorPhysics
{
public:
    // Speed loop, position loop and current loop time constants.
    static constexpr double kSpeedLagS = 0.025;
    static constexpr double kPositionLagS = 0.015;
    static constexpr double kCurrentLagS = 0.002;
    // Rotor: with these, 1 A holds about 600 rpm and a coasting rotor stops within a second.
    static constexpr double kInertia = 2.9e-4;          // kg·m²
    static constexpr double kViscousFriction = 1.45e-3; // N·m per rad/s
    static constexpr double kSupplyVolts = 24.0;
    static constexpr double kAmbientC = 25.0;

    // Starts `command` from where the motor is now (its present speed, current or position).
    void begin(const MotionCommand &command, const MotorConstants &c);
    // Ramps the speed from its present value to zero over `durationS`.
    void beginStop(double durationS);
    void step(double dtS, Drive drive, const MotorConstants &c);
    // The present position becomes zero; a position ramp in progress keeps the motor where it is.
    void zeroPosition();

    const MotorSnapshot &snapshot() const { return m_now; }

private:
    // Each follows the reference's line over one step and returns the q-current that takes.
    double followSpeed(double fromRadS, double toRadS, double dtS, const MotorConstants &c);
    double followPosition(double fromRev, double toRev, double dtS, const MotorConstants &c);
    void accelerate(double dtS, const MotorConstants &c);
    double demandFor(double omegaBefore, double dtS, const MotorConstants &c) const;
    void updateSupplyAndHeat(double dtS, Drive drive, const MotorConstants &c);

    MotorSnapshot m_now;
    double m_omega = 0; // rad/s
    ControlMode m_mode = ControlMode::Speed;
    Ramp m_ramp;        // speed in rad/s, current in A or position in revolutions
    double m_rampElapsedS = 0;
    Ramp m_stopRamp;    // rad/s
    double m_stopElapsedS = 0;
};

} // namespace rv::sim

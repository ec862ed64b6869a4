#include "motor_physics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rv::sim {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Losses that make the temperatures move even at light load: the bridge's gate drive and
// switching, and the magnetising and iron losses of an energised motor.
constexpr double kDriverStandbyLossW = 1.5;
constexpr double kDriverConductionOhm = 0.05;
constexpr double kMotorMagnetisingLossW = 0.8;
constexpr double kIronLossPerRadS = 0.004;
constexpr double kSupplySourceOhm = 0.05;
// Thermal resistance to ambient (K/W) and time constant of each mass.
constexpr double kDriverThermalOhm = 6;
constexpr double kDriverThermalLagS = 40;
constexpr double kMotorThermalOhm = 8;
constexpr double kMotorThermalLagS = 90;

// The part of the way a first-order lag covers in `dtS`: exact for a constant input.
double lagShare(double dtS, double lagS)
{
    return 1 - std::exp(-dtS / lagS);
}

// Where a first-order lag at `output` ends after `dtS` while its input moves in a straight line
// from `fromRef` to `toRef`: the exact solution, so a ramp is followed the same way whatever the
// step (a lag behind a line settles at slope × lag behind it).
double followLine(double output, double fromRef, double toRef, double dtS, double lagS)
{
    const double slopeLag = (toRef - fromRef) / dtS * lagS;
    return toRef - slopeLag + (output - fromRef + slopeLag) * std::exp(-dtS / lagS);
}

double radSToRpm(double omega)
{
    return omega * 60 / kTwoPi;
}

double rpmToRadS(double rpm)
{
    return rpm * kTwoPi / 60;
}

} // namespace

MotorSnapshot MotorSnapshot::before(double seconds) const
{
    MotorSnapshot earlier = *this;
    const double turned = speedRpm / 60 * seconds;
    earlier.positionRev -= turned;
    earlier.rotorRev -= turned;
    return earlier;
}

void MotorPhysics::begin(const MotionCommand &command, const MotorConstants &c)
{
    const double durationS = static_cast<double>(command.durationMs) / 1000;
    m_mode = command.mode;
    m_rampElapsedS = 0;
    switch (command.mode) {
    case ControlMode::Speed: {
        const double limit = rpmToRadS(c.maxSpeedRpm);
        // From the present reference, so a string of ramps (one per step of a gauge drag)
        // joins up without jumps.
        m_ramp = {rpmToRadS(m_now.speedRefRpm), std::clamp(rpmToRadS(command.target), -limit, limit), durationS};
        break;
    }
    case ControlMode::Torque:
        m_ramp = {m_now.iqRefA, std::clamp(command.target * c.ampsPerCount, -c.currentLimitA, c.currentLimitA),
                  durationS};
        break;
    case ControlMode::Position:
        m_ramp = {m_now.positionRev, command.target / 65536.0, durationS};
        break;
    }
}

void MotorPhysics::beginStop(double durationS)
{
    m_stopRamp = {m_omega, 0, durationS};
    m_stopElapsedS = 0;
}

void MotorPhysics::zeroPosition()
{
    const double shift = m_now.positionRev;
    m_now.positionRev = 0;
    if (m_mode == ControlMode::Position) {
        m_ramp.from -= shift;
        m_ramp.to -= shift;
    }
}

void MotorPhysics::step(double dtS, Drive drive, const MotorConstants &c)
{
    if (!(dtS > 0))
        return;
    double iqRef = 0;
    double speedRef = 0; // rad/s, what the controller aims at
    bool kinematic = true; // the controller imposes the motion; otherwise torque drives it
    switch (drive) {
    case Drive::Off:
        kinematic = false;
        break;
    case Drive::Stopping: {
        const double from = m_stopRamp.valueAt(m_stopElapsedS);
        m_stopElapsedS += dtS;
        speedRef = m_stopRamp.valueAt(m_stopElapsedS);
        iqRef = followSpeed(from, speedRef, dtS, c);
        break;
    }
    case Drive::Running: {
        const double from = m_ramp.valueAt(m_rampElapsedS);
        m_rampElapsedS += dtS;
        switch (m_mode) {
        case ControlMode::Speed:
            speedRef = m_ramp.valueAt(m_rampElapsedS);
            iqRef = followSpeed(from, speedRef, dtS, c);
            break;
        case ControlMode::Position:
            speedRef = (m_ramp.valueAt(m_rampElapsedS) - from) / dtS * kTwoPi;
            iqRef = followPosition(from, m_ramp.valueAt(m_rampElapsedS), dtS, c);
            break;
        case ControlMode::Torque:
            kinematic = false;
            iqRef = m_ramp.valueAt(m_rampElapsedS);
            break;
        }
        break;
    }
    }

    iqRef = std::clamp(iqRef, -c.currentLimitA, c.currentLimitA);
    m_now.iqA += (iqRef - m_now.iqA) * lagShare(dtS, kCurrentLagS);
    if (!kinematic) {
        accelerate(dtS, c);
        const double limit = rpmToRadS(c.maxSpeedRpm);
        if (std::abs(m_omega) > limit) {
            // The speed limiter takes over: only the friction at the limit is still fed.
            m_omega = std::copysign(limit, m_omega);
            iqRef = m_now.iqA = kViscousFriction * m_omega / c.torqueConstant;
        }
        speedRef = m_omega;
    }
    m_now.iqRefA = iqRef;
    m_now.speedRpm = radSToRpm(m_omega);
    m_now.speedRefRpm = drive == Drive::Off ? 0 : radSToRpm(speedRef);
    updateSupplyAndHeat(dtS, drive, c);
}

double MotorPhysics::followSpeed(double fromRadS, double toRadS, double dtS, const MotorConstants &c)
{
    const double before = m_omega;
    m_omega = followLine(m_omega, fromRadS, toRadS, dtS, kSpeedLagS);
    const double turned = (before + m_omega) / 2 * dtS / kTwoPi;
    m_now.positionRev += turned;
    m_now.rotorRev += turned;
    return demandFor(before, dtS, c);
}

double MotorPhysics::followPosition(double fromRev, double toRev, double dtS, const MotorConstants &c)
{
    const double before = m_omega;
    const double turned = followLine(m_now.positionRev, fromRev, toRev, dtS, kPositionLagS) - m_now.positionRev;
    m_now.positionRev += turned;
    m_now.rotorRev += turned;
    m_omega = turned * kTwoPi / dtS;
    return demandFor(before, dtS, c);
}

void MotorPhysics::accelerate(double dtS, const MotorConstants &c)
{
    const double before = m_omega;
    m_omega += (c.torqueConstant * m_now.iqA - kViscousFriction * m_omega) / kInertia * dtS;
    const double turned = (before + m_omega) / 2 * dtS / kTwoPi;
    m_now.positionRev += turned;
    m_now.rotorRev += turned;
}

// The q-current that produces the motion just imposed: inertia times acceleration plus friction.
double MotorPhysics::demandFor(double omegaBefore, double dtS, const MotorConstants &c) const
{
    const double torque = kInertia * (m_omega - omegaBefore) / dtS + kViscousFriction * m_omega;
    return torque / c.torqueConstant;
}

void MotorPhysics::updateSupplyAndHeat(double dtS, Drive drive, const MotorConstants &c)
{
    const bool bridgeOn = drive != Drive::Off;
    const double iq2 = m_now.iqA * m_now.iqA;
    const double mechanical = c.torqueConstant * m_now.iqA * m_omega;
    const double copper = 1.5 * c.phaseResistance * iq2;
    const double driverLoss = bridgeOn ? kDriverStandbyLossW + kDriverConductionOhm * iq2 : 0;
    const double motorLoss = copper + (bridgeOn ? kMotorMagnetisingLossW + kIronLossPerRadS * std::abs(m_omega) : 0);
    const double busPower = bridgeOn ? mechanical + driverLoss + motorLoss : 0;

    // Drawing current sags the supply; braking pushes it up.
    m_now.busVolts = kSupplyVolts - kSupplySourceOhm * busPower / kSupplyVolts;
    m_now.powerW = mechanical;
    m_now.motorTempC += (kAmbientC + motorLoss * kMotorThermalOhm - m_now.motorTempC) * lagShare(dtS, kMotorThermalLagS);
    m_now.driverTempC +=
        (kAmbientC + driverLoss * kDriverThermalOhm - m_now.driverTempC) * lagShare(dtS, kDriverThermalLagS);
}

} // namespace rv::sim

// What the motor model shows through the board's read-only endpoints.
#include "motor_model.h"

#include "axis_codes.h"

#include <cmath>
#include <numbers>

namespace rv::usbsim {

namespace {

// The 24 V supply and its wiring.
constexpr double kNominalBus = 24.0;
constexpr double kSourceResistance = 0.15;
constexpr double kQuiescentPower = 0.4; // W drawn by the board's own electronics

} // namespace

// Derives every published value from m_state and the parameters in m_values at call time. nowMs
// drives the 0.02 V, 0.5 Hz bus ripple and the uptime, which wraps at 2^32 ms and is never
// negative.
void MotorModel::publish(int64_t nowMs)
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    const auto set = [this](int id, double value) { m_values.setNumber(id, value); };
    const int state = currentState();
    // Armed in closed loop, and also while any procedure (nonzero) runs.
    const bool armed = state == kStateClosedLoop || m_state.procedure != 0;
    // Floored at 1e-4 with its sign dropped, so torque and the torque setpoint always carry the
    // sign of the current.
    const double kt = std::max(1e-4, std::fabs(m_values.number(m_ids.torqueConstant)));
    const double cpr = m_values.number(m_ids.cpr);
    const double polePairs = m_values.number(m_ids.polePairs);
    // The sign is dropped so the copper loss below is never negative.
    const double resistance = std::fabs(m_values.number(m_ids.phaseResistance));

    set(m_ids.isArmed, armed ? 1 : 0);
    set(m_ids.posEstimate, m_state.pos);
    set(m_ids.velEstimate, m_state.vel);
    set(m_ids.posEstimateCounts, m_state.pos * cpr);
    set(m_ids.velEstimateCounts, m_state.vel * cpr);
    set(m_ids.shadowCount, std::floor(m_state.pos * cpr));
    // Fractional turn in [0, 1), even for negative positions: pos -0.25 gives -0.25 - (-1) = 0.75.
    const double circular = m_state.pos - std::floor(m_state.pos);
    set(m_ids.posCircular, circular);
    set(m_ids.posCprCounts, circular * cpr);
    set(m_ids.countInCpr, std::floor(circular * cpr));
    // Wrapped into [-π, π]. Example: 7 pole pairs at pos 0.1 gives 4.398 rad, which wraps to
    // -1.885.
    const double electrical = std::remainder(twoPi * polePairs * m_state.pos, twoPi);
    set(m_ids.encoderPhase, electrical);

    // Example: kt 0.04 with iq 10 gives 0.4 N·m; at vel 5 turns/s, mechanical power is 0.4 × 5 ×
    // 2π ≈ 12.57 W.
    const double torque = kt * m_state.iq;
    const double mechanical = torque * m_state.vel * twoPi;
    // The 3/2 factor matches the amplitude-invariant transform below, where phase A equals alpha.
    const double copper = 1.5 * resistance * (m_state.iq * m_state.iq + m_state.id * m_state.id);
    const double electricalPower = mechanical + copper;
    set(m_ids.posSetpoint, m_state.posSetpoint);
    set(m_ids.velSetpoint, m_state.velSetpoint);
    set(m_ids.torqueSetpoint, kt * m_state.iqSetpoint);
    set(m_ids.mechanicalPower, mechanical);
    set(m_ids.electricalPower, electricalPower);

    set(m_ids.iqSetpoint, m_state.iqSetpoint);
    set(m_ids.iqMeasured, m_state.iq);
    set(m_ids.idSetpoint, m_state.idSetpoint);
    set(m_ids.idMeasured, m_state.id);
    // Phase currents from the d/q currents at the rotor's electrical angle.
    const double alpha = m_state.id * std::cos(electrical) - m_state.iq * std::sin(electrical);
    // Inverse Park rotation by the electrical angle. The inverse Clarke step after it gives three
    // phases 120° apart that sum to zero.
    const double beta = m_state.id * std::sin(electrical) + m_state.iq * std::cos(electrical);
    set(m_ids.ialpha, alpha);
    set(m_ids.ibeta, beta);
    set(m_ids.phaseA, alpha);
    set(m_ids.phaseB, -0.5 * alpha + std::sqrt(3.0) / 2.0 * beta);
    set(m_ids.phaseC, -0.5 * alpha - std::sqrt(3.0) / 2.0 * beta);
    set(m_ids.phaseVel, twoPi * polePairs * m_state.vel);
    set(m_ids.controlPower, electricalPower);

    // The supply sags with the current drawn and carries a little ripple.
    const double seconds = static_cast<double>(nowMs - m_state.bootMs) / 1000.0;
    // The bus current includes the board's quiescent draw, while motorIbus counts only the motor's
    // power.
    const double busCurrent = (electricalPower + kQuiescentPower) / kNominalBus;
    set(m_ids.motorIbus, electricalPower / kNominalBus);
    set(m_ids.ibus, busCurrent);
    set(m_ids.vbus, kNominalBus - kSourceResistance * busCurrent + 0.02 * std::sin(twoPi * 0.5 * seconds));
    set(m_ids.fetTemperature, m_state.fetTemp);
    set(m_ids.motorTemperature, m_state.motorTemp);
    set(m_ids.uptime, std::fmod(std::max(0.0, seconds * 1000.0), 4294967296.0));
}

} // namespace rv::usbsim

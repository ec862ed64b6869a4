/*
 * Maps data-log signal ids to their sample width and computes each signal's raw value from a motor
 * snapshot. The kSignals table ties each id to a width and a Signal, and find looks it up for both
 * public functions. valueOf derives currents, stator voltages and back-EMF from the d/q
 * quantities, rotating them with reversePark at the rotor's electrical angle where a stator-frame
 * signal is asked for. dataLogSignalValue then fits the result to the signal's width.
 */
#include "datalog_signals.h"

#include "motor_physics.h"
#include "motor_units.h"

#include <array>
#include <cmath>
#include <numbers>

namespace rv::sim {

namespace {

enum class Signal {
    Speed, SpeedRef, IA, IB, IAlpha, IBeta, IQ, ID, IQRef, IDRef, VQ, VD, VAlpha, VBeta, Position,
    ElAngle, ElSpeed, ObserverAngle, ObserverSpeed, BemfAlpha, BemfBeta,
};

struct SignalEntry
{
    std::uint16_t id;
    int width;
    Signal signal;
};

// The sensorless observer's outputs are sampled too; on this motor it tracks the encoder exactly.
constexpr std::array kSignals{
    SignalEntry{89, 32, Signal::Speed},          SignalEntry{153, 32, Signal::SpeedRef},
    SignalEntry{2001, 16, Signal::IA},           SignalEntry{2065, 16, Signal::IB},
    SignalEntry{2129, 16, Signal::IAlpha},       SignalEntry{2193, 16, Signal::IBeta},
    SignalEntry{2257, 16, Signal::IQ},           SignalEntry{2321, 16, Signal::ID},
    SignalEntry{2385, 16, Signal::IQRef},        SignalEntry{2449, 16, Signal::IDRef},
    SignalEntry{2513, 16, Signal::VQ},           SignalEntry{2577, 16, Signal::VD},
    SignalEntry{2641, 16, Signal::VAlpha},       SignalEntry{2649, 32, Signal::Position},
    SignalEntry{2705, 16, Signal::VBeta},        SignalEntry{2769, 16, Signal::ElAngle},
    SignalEntry{2833, 16, Signal::ElSpeed},      SignalEntry{3281, 16, Signal::ObserverAngle},
    SignalEntry{3345, 16, Signal::ObserverSpeed}, SignalEntry{3537, 16, Signal::BemfAlpha},
    SignalEntry{3601, 16, Signal::BemfBeta},
};

// Linear search over the 21 entries. It returns nullptr for an id not in the table, which the
// public functions turn into nullopt or 0.
const SignalEntry *find(std::uint16_t id)
{
    for (const auto &entry : kSignals) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// A d/q pair turned into the stator's alpha/beta frame at electrical angle `theta`.
struct AlphaBeta
{
    double alpha;
    double beta;
};

// Rotates (d, q) by theta. At theta = 0, alpha is d and beta is q; at pi/2, alpha is −q and beta
// is d.
AlphaBeta reversePark(double d, double q, double theta)
{
    const double c = std::cos(theta), s = std::sin(theta);
    return {d * c - q * s, d * s + q * c};
}

double electricalAngleRad(const MotorSnapshot &state, const MotorConstants &c)
{
    // Scaling by pi/32768 makes an angle count of 32768 half an electrical turn, so 16384 becomes
    // pi/2 radians.
    return raw::electricalAngle(state.rotorRev, c.polePairs) * std::numbers::pi / 32768.0;
}

// Stator voltages of a motor with resistance R, inductance L and the back-EMF its torque
// constant implies (Kt = 3/2 · pole pairs · flux).
struct Voltages
{
    double d;
    double q;
    double bemf;
};

Voltages statorVoltages(const MotorSnapshot &state, const MotorConstants &c)
{
    // Mechanical speed in rad/s: 60 rpm gives 2π rad/s.
    const double omega = state.speedRpm * 2 * std::numbers::pi / 60;
    // With Kt = 1.5 · pole pairs · flux, Kt / 1.5 is pole pairs times flux, so this product is
    // electrical speed times flux, the back-EMF amplitude.
    const double bemf = omega * c.torqueConstant / 1.5;
    const double omegaEl = omega * c.polePairs;
    // Steady-state d/q equations: vd = R·id − ωe·L·iq and vq = R·iq + ωe·L·id + bemf. With no
    // di/dt term, only the snapshot's present currents and speed matter.
    return {c.phaseResistance * state.idA - omegaEl * c.phaseInductance * state.iqA,
            c.phaseResistance * state.iqA + omegaEl * c.phaseInductance * state.idA + bemf, bemf};
}

double valueOf(Signal signal, const MotorSnapshot &state, const MotorConstants &c)
{
    const double theta = electricalAngleRad(state, c);
    const auto volts = [&](double v) { return raw::voltageCounts(v, state.busVolts); };
    switch (signal) {
    case Signal::Speed:
    case Signal::ElSpeed:
    // ElSpeed and ObserverSpeed are given in the same counts as Speed, from mechanical rpm,
    // without multiplying by pole pairs.
    case Signal::ObserverSpeed: return raw::speedCounts(state.speedRpm, c);
    case Signal::SpeedRef: return raw::speedCounts(state.speedRefRpm, c);
    case Signal::IA: return phaseCurrentCounts(state, c).a;
    case Signal::IB: return phaseCurrentCounts(state, c).b;
    case Signal::IAlpha:
        return reversePark(raw::currentCounts(state.idA, c), raw::currentCounts(state.iqA, c), theta).alpha;
    case Signal::IBeta:
        return reversePark(raw::currentCounts(state.idA, c), raw::currentCounts(state.iqA, c), theta).beta;
    case Signal::IQ: return raw::currentCounts(state.iqA, c);
    case Signal::ID: return raw::currentCounts(state.idA, c);
    case Signal::IQRef: return raw::currentCounts(state.iqRefA, c);
    case Signal::IDRef: return raw::currentCounts(state.idRefA, c);
    case Signal::VQ: return volts(statorVoltages(state, c).q);
    case Signal::VD: return volts(statorVoltages(state, c).d);
    case Signal::VAlpha: {
        const Voltages v = statorVoltages(state, c);
        return volts(reversePark(v.d, v.q, theta).alpha);
    }
    case Signal::VBeta: {
        const Voltages v = statorVoltages(state, c);
        return volts(reversePark(v.d, v.q, theta).beta);
    }
    case Signal::Position: return raw::positionCounts(state.positionRev);
    case Signal::ElAngle:
    case Signal::ObserverAngle: return raw::electricalAngle(state.rotorRev, c.polePairs);
    // Back-EMF lies wholly on the q axis (d = 0), so rotating it gives its alpha and beta
    // projections.
    case Signal::BemfAlpha: return volts(reversePark(0, statorVoltages(state, c).bemf, theta).alpha);
    case Signal::BemfBeta: return volts(reversePark(0, statorVoltages(state, c).bemf, theta).beta);
    }
    // Reached only for a value outside the enumeration.
    return 0;
}

} // namespace

std::optional<int> dataLogSignalWidth(std::uint16_t id)
{
    const SignalEntry *entry = find(id);
    if (!entry)
        return std::nullopt;
    return entry->width;
}

std::int32_t dataLogSignalValue(std::uint16_t id, const MotorSnapshot &state, const MotorConstants &c)
{
    const SignalEntry *entry = find(id);
    if (!entry)
        return 0;
    const double value = valueOf(entry->signal, state, c);
    // Checked before the width test, so Position is wrapped and never clamped, even though it is a
    // 32-bit signal.
    if (entry->signal == Signal::Position)
        return raw::wrapS32(value);
    // The other signals are clamped to their width: a 16-bit value of 40000 comes out at 32767.
    return entry->width == 16 ? raw::toS16(value) : raw::toS32(value);
}

PhaseCounts phaseCurrentCounts(const MotorSnapshot &state, const MotorConstants &c)
{
    const AlphaBeta i = reversePark(raw::currentCounts(state.idA, c), raw::currentCounts(state.iqA, c),
                                    electricalAngleRad(state, c));
    // Inverse Clarke for balanced phases: a equals alpha and b = −alpha/2 + (√3/2)·beta. Phase C
    // follows as −(a + b) and is not returned.
    return {i.alpha, -i.alpha / 2 + std::sqrt(3.0) / 2 * i.beta};
}

} // namespace rv::sim

/*
 * Converts MotionState to and from a JSON object. forEachField lists each double field with its
 * key exactly once, and both toJson and fromJson walk that list, so a field added there is saved
 * and loaded alike. The three millisecond stamps and the procedure number are integers and are
 * handled by hand after the walk.
 */
#include "motor_model.h"

#include <cmath>

namespace rv::usbsim {

namespace {

// Each field once, so saving and loading cannot drift apart.
template<typename Visit>
void forEachField(MotionState &state, Visit visit)
{
    visit("pos", state.pos);
    visit("vel", state.vel);
    visit("posSetpoint", state.posSetpoint);
    visit("velSetpoint", state.velSetpoint);
    visit("torqueSetpoint", state.torqueSetpoint);
    visit("iq", state.iq);
    visit("id", state.id);
    visit("iqSetpoint", state.iqSetpoint);
    visit("idSetpoint", state.idSetpoint);
    visit("fetTemp", state.fetTemp);
    visit("motorTemp", state.motorTemp);
}

} // namespace

QJsonObject MotionState::toJson() const
{
    QJsonObject object;
    // forEachField takes a non-const reference, so the const object is visited through a copy.
    MotionState copy = *this;
    forEachField(copy, [&object](const char *key, double &value) { object.insert(QLatin1String(key), value); });
    // Milliseconds since the machine started fit a double exactly.
    object.insert(QStringLiteral("lastMs"), static_cast<double>(lastMs));
    object.insert(QStringLiteral("bootMs"), static_cast<double>(bootMs));
    object.insert(QStringLiteral("procedure"), procedure);
    object.insert(QStringLiteral("procedureStartMs"), static_cast<double>(procedureStartMs));
    return object;
}

MotionState MotionState::fromJson(const QJsonObject &object)
{
    MotionState state;
    forEachField(state, [&object](const char *key, double &value) {
        // A missing or non-numeric key falls back to the default of the freshly built MotionState,
        // and a non-finite number also leaves that default in place.
        const double stored = object.value(QLatin1String(key)).toDouble(value);
        if (std::isfinite(stored))
            value = stored;
    });
    const auto milliseconds = [&object](const char *key) {
        const double stored = object.value(QLatin1String(key)).toDouble(0.0);
        // Values that are not numbers, not finite, or at least 2^62 in magnitude become 0, so the
        // conversion to int64_t stays in range; fractions are truncated toward zero.
        return std::isfinite(stored) && std::fabs(stored) < 0x1p62 ? static_cast<int64_t>(stored) : int64_t(0);
    };
    state.lastMs = milliseconds("lastMs");
    state.bootMs = milliseconds("bootMs");
    state.procedureStartMs = milliseconds("procedureStartMs");
    // A missing procedure key reads as 0.
    state.procedure = object.value(QStringLiteral("procedure")).toInt(0);
    return state;
}

} // namespace rv::usbsim

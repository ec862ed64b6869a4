#include "motor/parameter_restore.h"

#include "logging/debuglogger.h"
#include "motor/motor.h"
#include "protocol/motor_control_protocol.h"

namespace rv {

ParameterRestore::ParameterRestore(Motor &motor, QObject *parent) : QObject(parent), m_motor(&motor)
{
    connect(&motor, &Motor::commandEnded, this, &ParameterRestore::onCommandEnded);
    connect(&motor, &Motor::parametersRead, this, &ParameterRestore::onParametersRead);
    connect(&motor, &Motor::linkChanged, this, &ParameterRestore::onLinkChanged);
}

bool ParameterRestore::start(const std::vector<ParameterDifference> &differences)
{
    if (!m_motor || m_stage == Stage::Writing || m_stage == Stage::ReadingBack || differences.empty()
        || !m_motor->parametersReadOnThisLink())
        return false;
    Motor &motor = *m_motor;
    const bool usb = motor.mcp().usbMode();
    m_wanted = ParameterSet();
    m_refused.clear();
    m_writeStatus.reset();
    // The differing values go into the set the motor was read into; the Motor then writes
    // exactly the entries that differ from that read, as one change set.
    for (const ParameterDifference &d : differences) {
        const std::optional<Number> value = fileValueForLink(d.id, d.fileValue, usb);
        Number *slot = motor.parameters().get(d.id);
        if (!value || !slot)
            continue; // compareWithFile lists no such difference; never write what the wire cannot carry
        *slot = *value;
        m_wanted.insert(d.id, *value);
    }
    if (m_wanted.empty())
        return false;
    m_stage = Stage::Writing;
    motor.updateParameters(m_snapshotReason);
    return true;
}

void ParameterRestore::onCommandEnded(const QString &name, std::optional<int> status)
{
    if (m_stage != Stage::Writing || name != QLatin1String("updateParameters") || !m_motor)
        return;
    m_writeStatus = status;
    if (status && *status == 0) {
        // Only what the motor accepted is kept for the next start.
        m_motor->updateParametesInPrefs();
        m_stage = Stage::ReadingBack; // the Motor reads the whole set again after a write
    } else {
        m_stage = Stage::Failed;
    }
    emit written(status);
}

void ParameterRestore::onParametersRead()
{
    // A short reply leaves the set incomplete and the Motor not ready; it asks again.
    if (m_stage != Stage::ReadingBack || !m_motor || !m_motor->ready())
        return;
    m_refused.clear();
    // The read itself, not the set the pages edit: there a value the motor did not take could
    // stand again as an unsent edit.
    for (const auto &[id, value] : m_wanted) {
        const Number *now = m_motor->retrievedParameters().get(id);
        if (now && sameParameterValue(*now, value))
            continue;
        m_refused.push_back({id, now ? std::optional<Number>(*now) : std::nullopt, value});
    }
    m_stage = Stage::Done;
    DebugLogger::i(QStringLiteral("parameter restore read back: %1 of %2 kept")
                       .arg(static_cast<qsizetype>(m_wanted.size()) - static_cast<qsizetype>(m_refused.size()))
                       .arg(m_wanted.size()));
    emit readBack();
}

void ParameterRestore::onLinkChanged()
{
    if ((m_stage != Stage::Writing && m_stage != Stage::ReadingBack) || !m_motor || m_motor->isConnected())
        return;
    m_stage = Stage::Failed;
    emit linkLost();
}

} // namespace rv

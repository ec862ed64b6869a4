// Motion commands: ramps, the MIT set-point, control and input modes, start, stop and fault
// acknowledge. Arguments are output-shaft units; the conversions to what the link carries are in
// motion_targets.h.
#include "motor/motor.h"

#include "logging/debuglogger.h"
#include "motor/motion_targets.h"
#include "protocol/mcp_requests.h"
#include "protocol/motor_control_protocol.h"

#include <cmath>
#include <limits>

namespace rv {

namespace {

QString rampCall(const char *name, const char *argument, double value, std::int64_t durationInMs)
{
    // Builds the text that is logged and that statusHandler later cuts at '(' to name the command,
    // for example "execSpeedRamp".
    return QLatin1String(name) + QStringLiteral("(") + QLatin1String(argument) + QStringLiteral(": ")
           + realToText(value) + QStringLiteral(", durationInMs: ") + QString::number(durationInMs)
           + QLatin1Char(')');
}

// Modes are the driver's own integers; only a USB driver has them.
void reportNonZeroLastByte(Motor &motor, const QByteArray &reply)
{
    // Checks the last byte of the reply, not the first. An empty reply (a time-out) reports
    // nothing here.
    if (!reply.isEmpty() && static_cast<quint8>(reply.back()) != 0)
        motor._onError(static_cast<quint8>(reply.back()));
}

} // namespace

std::function<void(const QByteArray &)> Motor::statusHandler(const QString &resultPrefix, const QString &timeoutText)
{
    // Everything before the first '(' becomes the outcome name, so "startMotor()=" gives
    // "startMotor". With no '(', indexOf returns -1 and left() keeps the whole prefix.
    const QString name = resultPrefix.left(resultPrefix.indexOf(QLatin1Char('(')));
    return [this, resultPrefix, timeoutText, name](const QByteArray &reply) {
        // An empty reply is the engine's time-out. The outcome goes out with no status, so
        // observers can tell it apart from a code.
        if (reply.isEmpty()) {
            DebugLogger::w(timeoutText);
            reportOutcome(name, std::nullopt);
            return;
        }
        // Only the first reply byte is read as the status. A non-zero code both raises the error
        // toast and is reported as the outcome.
        const int code = static_cast<quint8>(reply.front());
        if (code != 0)
            _onError(code);
        DebugLogger::i(resultPrefix + QString::number(code));
        reportOutcome(name, code);
    };
}

std::function<void(const QByteArray &)> Motor::rampHandler(const QString &call)
{
    // The call text carries the arguments, so the log line shows which request was answered.
    return statusHandler(call + local(QStringLiteral("返回值=")), call + local(QStringLiteral("超时")));
}

void Motor::refuseTarget(const QString &call, const ResponseHandler &handler)
{
    // The refusal goes through the same handler as a real reply. The one-byte InvalidTarget reply
    // makes statusHandler raise the error and report that code as the outcome.
    DebugLogger::w(call + QStringLiteral(" refused: the target is not a finite value the link can carry"));
    // Reported like a motor's answer, on a later turn, so callers see one outcome either way.
    if (handler)
        later([handler] { handler(QByteArray(1, static_cast<char>(motor_error::InvalidTarget))); });
}

void Motor::writeRampRegister(int key, const std::optional<QByteArray> &block, const QString &call)
{
    if (!block) {
        refuseTarget(call, rampHandler(call));
        return;
    }
    // The request hash cycles through 0 to 15 from the low four bits of a counter that keeps
    // growing. The counter is shared with every other register write that uses m_setResHash.
    const int hash = m_setResHash++ & 0xF;
    mcp::ElementMap elements;
    elements.insert(key, *block);
    m_mcp->cmdSetDataElements(elements, hash, rampHandler(call));
}

// ---------------------------------------------------------------------------------------------
// Ramps

void Motor::execSpeedRamp(double speedInRpm, std::int64_t durationInMs)
{
    const QString call = rampCall("execSpeedRamp", "speedInRpm", speedInRpm, durationInMs);
    DebugLogger::d(call);
    // Not being connected is reported at once as an error. No outcome is reported and nothing is
    // sent.
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    const MotorUnits u = units();
    if (usbMode()) {
        // The driver ramps by its own settings; the duration has no place on this link.
        if (const auto value = usbSpeedTarget(u, speedInRpm))
            m_mcp->cmdSetTargetSpeed(*value, rampHandler(call));
        else
            refuseTarget(call, rampHandler(call));
        return;
    }
    // The refusal check sits inside writeRampRegister, so an unconvertible speed still produces
    // the InvalidTarget outcome.
    writeRampRegister(ramp_register::Speed, speedRampBlock(u, speedInRpm, durationInMs), call);
}

void Motor::execTorqueRamp(double torqueInNm, std::int64_t durationInMs)
{
    const QString call = rampCall("execTorqueRamp", "torqueInNm", torqueInNm, durationInMs);
    DebugLogger::d(call);
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    const MotorUnits u = units();
    if (usbMode()) {
        // m_direction is 0 until the direction query sent on connect answers, and usbTorqueTarget
        // counts 0 as 1.
        if (const auto value = usbTorqueTarget(u, torqueInNm, m_direction))
            m_mcp->cmdSetTargetTorque(*value, rampHandler(call));
        else
            refuseTarget(call, rampHandler(call));
        return;
    }
    // The torque block carries only 2 duration bytes, like the speed block.
    writeRampRegister(ramp_register::Torque, torqueRampBlock(u, torqueInNm, durationInMs), call);
}

void Motor::execPositionRamp(double positionInRad, std::int64_t durationInMs)
{
    const QString call = rampCall("execPositionRamp", "positionInRad", positionInRad, durationInMs);
    DebugLogger::d(call);
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    const MotorUnits u = units();
    // The requested angle is within one output revolution: aim at it in the revolution the
    // motor is in now.
    const double target = positionTarget(m_runtime.lastPositionRad, positionInRad);
    if (usbMode()) {
        if (const auto value = usbPositionTarget(u, target))
            m_mcp->cmdSetTargetPosition(*value, rampHandler(call));
        else
            refuseTarget(call, rampHandler(call));
        return;
    }
    // The position block has 4 duration bytes, so durations above 65535 ms keep their value here.
    writeRampRegister(ramp_register::Position, positionRampBlock(u, target, durationInMs), call);
}

void Motor::execPositionMit(double pos, double speedFF, double torqueFF, double kp, double kd)
{
    DebugLogger::d(QStringLiteral("execPositionMit(pos: ") + realToText(pos) + QStringLiteral(", speedFF: ")
                   + realToText(speedFF) + QStringLiteral(", torqueFF: ") + realToText(torqueFF)
                   + QStringLiteral(", kp: ") + realToText(kp) + QStringLiteral(", kd: ") + realToText(kd)
                   + QLatin1Char(')'));
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    if (!usbMode())
        return; // an ASPEP motor has no MIT set-point
    const MotorUnits u = units();
    // Like the position ramp, the MIT position is placed in the revolution the motor is in now.
    const double target = positionTarget(m_runtime.lastPositionRad, pos);
    const auto posTarget = usbPositionTarget(u, target);
    const auto speedTarget = usbSpeedTarget(u, speedFF);
    // The torque feed-forward is only divided by the gear ratio, so it is checked with the same
    // float rule inline instead of through usbTorqueTarget.
    const double torqueTarget = torqueFF / u.gearRatio();
    // Mirrors floatValue for the three values that have no conversion helper: kp, kd and the
    // torque.
    const auto fits = [](double v) { return std::isfinite(v) && std::abs(v) <= std::numeric_limits<float>::max(); };
    if (!posTarget || !speedTarget || !fits(torqueTarget) || !fits(kp) || !fits(kd)) {
        // No handler to answer: the refusal shows as an error.
        refuseTarget(QStringLiteral("execPositionMit"), {});
        // With no handler, refuseTarget only logs, so the error toast is raised here directly.
        _onError(motor_error::InvalidTarget);
        return;
    }
    m_mcp->cmdUserMitPositionCtrl(*posTarget, *speedTarget, torqueTarget, kp, kd);
}

// ---------------------------------------------------------------------------------------------
// Modes

void Motor::setControlMode(int controlMode)
{
    DebugLogger::d(QStringLiteral("setControlMode(controlMode: ") + QString::number(controlMode) + QLatin1Char(')'));
    // Without a USB link the request is dropped with no error and no callback.
    if (!isConnected() || !usbMode())
        return;
    m_mcp->cmdUserSetControlMode(controlMode,
                                 [this](const QByteArray &reply) { reportNonZeroLastByte(*this, reply); });
}

void Motor::setInputMode(int inputMode)
{
    DebugLogger::d(QStringLiteral("setInputMode(inputMode: ") + QString::number(inputMode) + QLatin1Char(')'));
    if (!isConnected() || !usbMode())
        return;
    m_mcp->cmdUserSetInputMode(inputMode, [this](const QByteArray &reply) { reportNonZeroLastByte(*this, reply); });
}

void Motor::getControlMode(IntResult result)
{
    DebugLogger::d(QStringLiteral("getControlMode()"));
    if (!isConnected() || !usbMode()) {
        // Callers get -1 on a later turn, so the result always arrives asynchronously, as it does
        // from the engine.
        later([result] { if (result) result(-1); });
        return;
    }
    // The reply handler only reports a non-zero trailing byte. The mode itself goes to result
    // through the engine.
    m_mcp->cmdUserGetControlMode([this](const QByteArray &reply) { reportNonZeroLastByte(*this, reply); },
                                 std::move(result));
}

void Motor::getInputMode(IntResult result)
{
    DebugLogger::d(QStringLiteral("getInputMode()"));
    if (!isConnected() || !usbMode()) {
        later([result] { if (result) result(-1); });
        return;
    }
    m_mcp->cmdUserGetInputMode([this](const QByteArray &reply) { reportNonZeroLastByte(*this, reply); },
                               std::move(result));
}

// ---------------------------------------------------------------------------------------------
// Start, stop, fault acknowledge

void Motor::startMotor()
{
    DebugLogger::d(QStringLiteral("startMotor()"));
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    m_mcp->cmdStartMotor(statusHandler(QStringLiteral("startMotor()="), QStringLiteral("startMotor() timeout")));
}

void Motor::stopMotor(BoolResult answered)
{
    DebugLogger::d(QStringLiteral("stopMotor()"));
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    auto handler = statusHandler(QStringLiteral("stopMotor()="), QStringLiteral("stopMotor() timeout"));
    // With no caller waiting, the plain status handler is enough.
    if (!answered) {
        m_mcp->cmdStopMotor(std::move(handler));
        return;
    }
    m_mcp->cmdStopMotor([handler = std::move(handler), answered = std::move(answered)](const QByteArray &reply) {
        handler(reply);
        // The status is reported first. answered then gets true for any reply and false only for a
        // time-out.
        answered(!reply.isEmpty());
    });
}

void Motor::stopMotorNow()
{
    DebugLogger::d(QStringLiteral("stopMotorNow()"));
    // The window is closing, so a missing link is not reported as an error.
    if (!isConnected())
        return;
    m_mcp->cmdStopMotorNow();
}

void Motor::ackFaultOver()
{
    DebugLogger::d(QStringLiteral("ackFaultOver()"));
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    // The reply is read like startMotor's: a time-out is logged, and a non-zero code goes to the
    // error toast and the outcome.
    m_mcp->cmdFaultAck(statusHandler(QStringLiteral("ackFaultOver()="), QStringLiteral("ackFaultOver() timeout")));
}

} // namespace rv

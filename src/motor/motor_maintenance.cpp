// Maintenance: the zero position, calibration and its resets, driver queries and DFU mode.
#include "motor/motor.h"

#include "logging/debuglogger.h"
#include "motor/motor_state.h"
#include "motor/motor_ui.h"
#include "protocol/motor_control_protocol.h"
#include "transport/transport_types.h"

#include <QPointer>

namespace rv {

// Refuses without a connection. Otherwise the zero command is submitted through m_userCommands, so
// updateFirmware's dropAll discards it too. statusHandler gets two log prefixes: one for a
// returned code and one for a time-out.
void Motor::setZero()
{
    DebugLogger::d(QStringLiteral("setZero()"));
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    m_userCommands.submit(
        QStringLiteral("setZero"), [this](ResponseHandler handler) { m_mcp->cmdUserMitZero(std::move(handler)); },
        statusHandler(QStringLiteral("setZero()") + local(QStringLiteral("返回值=")),
                      QStringLiteral("setZero()") + local(QStringLiteral("超时"))));
}

// ---------------------------------------------------------------------------------------------
// Calibration

void Motor::calibrateMotor()
{
    DebugLogger::d(QStringLiteral("calibrateMotor()"));
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    // A second start is refused only on a USB driver whose State already reads Calibrating. On
    // other links, or with no State read yet, a new calibration is sent regardless.
    const auto state = getRuntimeReg(reg::State);
    if (usbMode() && state && state->toDouble() == motor_state::Calibrating)
        return; // one is under way already

    m_calibrating = true; // the runtime polling pauses while the motor spins on its own

    // The dialog may outlive the Motor (it belongs to the window).
    QPointer<Motor> self(this);
    // Every way out of the dialog clears m_calibrating, which resumes runtime polling. "Stopped"
    // saves the calibration, "cancel" reboots the motor, and a plain dismissal only clears the
    // flag. Each callback checks self first because the Motor may be gone.
    CalibrationDialogRequest dialog;
    dialog.title = local(QStringLiteral("电机正在校准..."));
    dialog.content = local(QStringLiteral(
        "电机在“嘀”声后开始转动，请在电机停止转动后点击“已停止”，如长时间未停止或未转动，则点击“取消”！"));
    dialog.stoppedLabel = local(QStringLiteral("已停止"));
    dialog.cancelLabel = local(QStringLiteral("取消"));
    dialog.onStopped = [self] {
        if (!self)
            return;
        self->m_mcp->cmdUserSaveCalibrated();
        self->m_calibrating = false;
    };
    dialog.onCancelled = [self] {
        if (!self)
            return;
        self->m_mcp->cmdRebootMotor();
        self->m_calibrating = false;
    };
    dialog.onDismissed = [self] {
        if (self)
            self->m_calibrating = false;
    };
    m_ui.requestCalibrationDialog(dialog);

    // The calibrate command is sent after the dialog is requested and with no reply handler, so
    // nothing here waits on or checks its answer.
    m_mcp->cmdUserCalibrateMotor();
    // Show CALIB at once rather than after the next read.
    m_runtime.runtimeRegs.insert(reg::State | kMotorBit, Number::integer(motor_state::Calibrating));
    // m_onRuntimeStatus may be unset. When it is set, it is called so that listeners read the
    // locally changed State.
    if (m_onRuntimeStatus)
        m_onRuntimeStatus();
}

// Builds the reply handler shared by the three calibration resets. An empty reply counts as a
// time-out and is reported with Timeout. Otherwise the reply's last byte is the status code, which
// is reported as an error when it is not 0. The code and whole reply are logged only when
// logResult is set.
std::function<void(const QByteArray &)> Motor::calibrationResetHandler(const QString &name, bool logResult)
{
    return [this, name, logResult](const QByteArray &reply) {
        if (reply.isEmpty()) {
            _onError(motor_error::Timeout, local(QStringLiteral("获取电机参数超时, 请重启APP再试一次!")));
            DebugLogger::w(name + QStringLiteral("() timeout"));
            return;
        }
        // For example, a reply ending in byte 3 reports code 3, while one ending in 0 reports
        // nothing.
        const int code = static_cast<quint8>(reply.back());
        if (code != 0)
            _onError(code, local(QStringLiteral("获取电机上次异常时位置出错, 请重启APP再试一次!")));
        if (logResult)
            DebugLogger::i(name + QStringLiteral("()=") + QString::number(code) + QStringLiteral(", res: ")
                           + byteListText(reply));
    };
}

void Motor::resetFirstEncCalibration()
{
    DebugLogger::d(QStringLiteral("resetFirstEncCalibration()"));
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    m_userCommands.submit(
        QStringLiteral("resetFirstEncCalibration"),
        [this](ResponseHandler handler) { m_mcp->cmdUserResetFirstEncCalibration(std::move(handler)); },
        calibrationResetHandler(QStringLiteral("resetFirstEncCalibration"), true));
}

void Motor::resetSecondEncCalibration()
{
    DebugLogger::d(QStringLiteral("resetSecondEncCalibration()"));
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    m_userCommands.submit(
        QStringLiteral("resetSecondEncCalibration"),
        [this](ResponseHandler handler) { m_mcp->cmdUserResetSecondEncCalibration(std::move(handler)); },
        calibrationResetHandler(QStringLiteral("resetSecondEncCalibration"), true));
}

// Same as the encoder resets, but logResult is false: a success leaves no info line, and only a
// non-zero code or a time-out is reported.
void Motor::resetPhaseOrderCalibration()
{
    DebugLogger::d(QStringLiteral("resetPhaseOrderCalibration()"));
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    m_userCommands.submit(
        QStringLiteral("resetPhaseOrderCalibration"),
        [this](ResponseHandler handler) { m_mcp->cmdUserResetPhaseOrderCalibration(std::move(handler)); },
        calibrationResetHandler(QStringLiteral("resetPhaseOrderCalibration"), false));
}

// ---------------------------------------------------------------------------------------------
// Driver queries (USB drivers answer them; everything else gets the neutral value)

void Motor::isMotorCalibrated(BoolResult result)
{
    DebugLogger::d(QStringLiteral("isMotorCalibrated()"));
    // Without a connection, or off a USB link, false is passed to later() instead of the driver
    // being asked. The result callback may be empty, so it is checked before it is called.
    if (!isConnected() || !usbMode()) {
        later([result] { if (result) result(false); });
        return;
    }
    m_mcp->cmdUserMotorCalibrated({}, std::move(result));
}

void Motor::getFirmwareVersion(TextResult result)
{
    DebugLogger::d(QStringLiteral("getFirmwareVersion()"));
    // The same neutral path as isMotorCalibrated, with an empty text as the answer.
    if (!isConnected() || !usbMode()) {
        later([result] { if (result) result(QString()); });
        return;
    }
    m_mcp->cmdUserGetFirmwareVersion(std::move(result));
}

void Motor::getHardwareVersion(TextResult result)
{
    DebugLogger::d(QStringLiteral("getHardwareVersion()"));
    if (!isConnected() || !usbMode()) {
        later([result] { if (result) result(QString()); });
        return;
    }
    m_mcp->cmdUserGetHardwareVersion(std::move(result));
}

void Motor::enterDfuMode()
{
    DebugLogger::d(QStringLiteral("enterDfuMode()"));
    // Unlike the other commands here, a missing connection returns silently without reporting
    // NotConnected.
    if (!isConnected())
        return;
    m_mcp->cmdUserEnterDfuMode(); // acts on a USB driver only
}

} // namespace rv

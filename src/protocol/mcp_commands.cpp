// The command layer: the cmd… methods, response dispatch and error reporting.
// In USB mode each method hands over to its USB form (usb_commands.h) after logging; outside it
// the USB-only methods send nothing and answer with their neutral results.
#include "protocol/motor_control_protocol.h"

#include "common/number.h"
#include "logging/debuglogger.h"
#include "protocol/usb_commands.h"
#include "transport/transport_types.h"

namespace rv {

namespace {

// Closes the log line each command opens. The value logged as resHashCode is the caller's full
// sequence, not the nibble that goes on the wire.
QString seqText(int sequence)
{
    return QStringLiteral(", resHashCode: ") + QString::number(sequence) + QLatin1Char(')');
}

} // namespace

// Registers handler under (code, sequence) so that a response dispatched with that pair reaches
// it. While the link is held it registers nothing and returns false, and the handler, taken by
// value, is destroyed here. The cmd… methods ignore the result and call _sendCmd in both cases.
bool MotorControlProtocol::_checkResponseHandler(int code, int sequence, ResponseHandler handler)
{
    // Its request will not be sent: an answer awaited would only time out later.
    if (m_linkHeld)
        return false;
    m_registry.registerHandler(code, sequence, std::move(handler));
    return true;
}

// The receiver's payload callback. It runs dispatchMcpPayload with this engine's registry,
// data-log callback and UI context, and hands back any error text for the receiver to log.
std::optional<QString> MotorControlProtocol::_dataFromMotor(int type, const QByteArray &payload)
{
    return dispatchMcpPayload(type, payload, m_registry, m_onDataLog, m_ui);
}

// Passes a NACK code to the error callback; when no callback is set, the code goes nowhere.
void MotorControlProtocol::_errorFromMotor(int code)
{
    if (m_onError)
        m_onError(code);
}

// ---------------------------------------------------------------------------------------------
// Commands sent over ASPEP

void MotorControlProtocol::cmdGetDataElements(const QByteArray &idBytes, int sequence, ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdGetDataElements(data: ") + byteListText(idBytes) + seqText(sequence));
    if (m_usbMode) {
        m_usbCommands->getDataElements(idBytes, std::move(handler));
        return;
    }
    // The wire carries the sequence as a nibble, and so does the echo the response is matched by.
    _checkResponseHandler(mcp::kGetDataElements, sequence & 0xF, std::move(handler));
    // getDataElements puts (sequence << 4) & 0xFF in the header's second byte. Sequence 18 goes
    // out as 0x20, which the response dispatch reads back as sequence 2, the same key the handler
    // was registered under.
    _sendCmd(mcp::getDataElements(idBytes, sequence));
}

// This method has no USB branch: in either mode it registers the handler under the sequence nibble
// and sends the request through _sendCmd.
void MotorControlProtocol::cmdSetDataElements(const mcp::ElementMap &elements, int sequence, ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdSetDataElements(elementMap: ") + mcp::elementMapText(elements) + seqText(sequence));
    _checkResponseHandler(mcp::kSetDataElements, sequence & 0xF, std::move(handler));
    _sendCmd(mcp::setDataElements(elements, sequence));
}

void MotorControlProtocol::cmdStartMotor(ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdStartMotor()"));
    if (m_usbMode) {
        m_usbCommands->startMotor(std::move(handler));
        return;
    }
    // The request header for start, stop and fault-ack is built with sequence 0, so each of these
    // handlers registers at sequence 0.
    _checkResponseHandler(mcp::kStartMotor, 0, std::move(handler));
    _sendCmd(mcp::startMotor());
}

void MotorControlProtocol::cmdStopMotor(ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdStopMotor()"));
    if (m_usbMode) {
        m_usbCommands->stopMotor(std::move(handler));
        return;
    }
    _checkResponseHandler(mcp::kStopMotor, 0, std::move(handler));
    _sendCmd(mcp::stopMotor());
}

void MotorControlProtocol::cmdFaultAck(ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdFaultAck()"));
    if (m_usbMode) {
        m_usbCommands->faultAck(std::move(handler));
        return;
    }
    _checkResponseHandler(mcp::kFaultAck, 0, std::move(handler));
    _sendCmd(mcp::faultAck());
}

// This method has no USB branch. Each cmdUser… wrapper below checks m_usbMode and returns before
// calling it, so they reach it only outside USB mode. The sequence logged here is always 0.
void MotorControlProtocol::cmdUserCmd(int userCmdId, const QByteArray &data, ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdUserCmd(userCmdId: ") + QString::number(userCmdId) + QStringLiteral(", data: ")
                   + byteListText(data) + seqText(0));
    // Every user command shares the one slot (0x100, 0): a newer one takes over an older one's.
    _checkResponseHandler(mcp::kUserCmd, 0, std::move(handler));
    _sendCmd(mcp::userCmd(userCmdId, data));
}

void MotorControlProtocol::cmdUserGetConfigs(const QList<int> &ids, ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdUserGetConfigs(data: ") + mcp::intListText(ids) + QLatin1Char(')'));
    if (m_usbMode) {
        m_usbCommands->userGetConfigs(ids, std::move(handler));
        return;
    }
    // Going through cmdUserCmd writes two debug lines: this method's own and cmdUserCmd's line
    // with the encoded config bytes.
    cmdUserCmd(mcp::kUserGetConfigs, mcp::userGetConfigsData(ids), std::move(handler));
}

void MotorControlProtocol::cmdUserSetConfigs(const mcp::ConfigMap &items, ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdUserSetConfigs(configItems: ") + mcp::configMapText(items) + QLatin1Char(')'));
    if (m_usbMode) {
        m_usbCommands->userSetConfigs(items, std::move(handler));
        return;
    }
    cmdUserCmd(mcp::kUserSetConfigs, mcp::userSetConfigsData(items), std::move(handler));
}

void MotorControlProtocol::cmdUserResetConfig(ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdUserResetConfig()"));
    if (m_usbMode) {
        m_usbCommands->userResetConfig(std::move(handler));
        return;
    }
    cmdUserCmd(mcp::kUserResetConfig, QByteArray(), std::move(handler));
}

void MotorControlProtocol::cmdUserMitZero(ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdUserMitZero(zeroPos: 361)"));
    if (m_usbMode) {
        // The USB form takes no handler, so in USB mode this method never calls handler.
        m_usbCommands->userMitZero();
        return;
    }
    // The data bytes are fixed; nothing from the caller goes into the request.
    cmdUserCmd(mcp::kUserMitZero, QByteArray("\x01\x00", 2), std::move(handler));
}

void MotorControlProtocol::cmdUserResetSecondEncCalibration(ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdUserResetSecondEncCalibration()"));
    if (m_usbMode) {
        // Both encoder-calibration resets use this same USB call; only the ASPEP path tells them
        // apart, by user command id.
        m_usbCommands->resetEncCalibration(std::move(handler));
        return;
    }
    cmdUserCmd(mcp::kUserResetSecondEncCalibration, QByteArray("\x01", 1), std::move(handler));
}

void MotorControlProtocol::cmdUserResetFirstEncCalibration(ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdUserResetFirstEncCalibration()"));
    if (m_usbMode) {
        m_usbCommands->resetEncCalibration(std::move(handler));
        return;
    }
    cmdUserCmd(mcp::kUserResetFirstEncCalibration, QByteArray("\x01", 1), std::move(handler));
}

void MotorControlProtocol::cmdUserResetPhaseOrderCalibration(ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdUserResetPhaseOrderCalibration()"));
    if (m_usbMode) {
        m_usbCommands->resetPhaseOrderCalibration(std::move(handler));
        return;
    }
    cmdUserCmd(mcp::kUserResetPhaseOrderCalibration, QByteArray("\x01", 1), std::move(handler));
}

// ---------------------------------------------------------------------------------------------
// Commands that act only in USB mode

void MotorControlProtocol::cmdSetTargetSpeed(double speed, ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdSetTargetSpeed(targetSpeed: ") + realToText(speed) + QLatin1Char(')'));
    // Outside USB mode nothing is sent and handler is never called. The set-mode and get-mode
    // methods below instead answer with neutral values.
    if (m_usbMode)
        m_usbCommands->setTargetSpeed(speed, std::move(handler));
}

void MotorControlProtocol::cmdSetTargetTorque(double torque, ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdSetTargetTorque(targetTorque: ") + realToText(torque) + QLatin1Char(')'));
    if (m_usbMode)
        m_usbCommands->setTargetTorque(torque, std::move(handler));
}

void MotorControlProtocol::cmdSetTargetPosition(double position, ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdSetTargetPosition(targetPosition: ") + realToText(position) + QLatin1Char(')'));
    if (m_usbMode)
        m_usbCommands->setTargetPosition(position, std::move(handler));
}

// This method takes no handler: in USB mode the five values go to the USB form, and otherwise the
// call only logs.
void MotorControlProtocol::cmdUserMitPositionCtrl(double pos, double speedFF, double torqueFF, double kp, double kd)
{
    DebugLogger::d(QStringLiteral("cmdUserMitPositionCtrl(pos: ") + realToText(pos) + QStringLiteral(", speedFF: ")
                   + realToText(speedFF) + QStringLiteral(", torqueFF: ") + realToText(torqueFF)
                   + QStringLiteral(", kp: ") + realToText(kp) + QStringLiteral(", kd: ") + realToText(kd)
                   + QLatin1Char(')'));
    if (m_usbMode)
        m_usbCommands->mitPositionCtrl(pos, speedFF, torqueFF, kp, kd);
}

void MotorControlProtocol::cmdUserSetInputMode(int inputMode, ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdUserSetInputMode(inputMode: ") + QString::number(inputMode) + QLatin1Char(')'));
    if (m_usbMode) {
        m_usbCommands->setInputMode(inputMode, std::move(handler));
        return;
    }
    // Outside USB mode the handler receives one byte 0x01 through later(). The lambda captures
    // handler by copy, since the parameter is a local that ends with this call.
    if (handler)
        later([handler] { handler(QByteArray(1, '\x01')); });
}

void MotorControlProtocol::cmdUserSetControlMode(int controlMode, ResponseHandler handler)
{
    DebugLogger::d(QStringLiteral("cmdUserSetControlMode(controlMode: ") + QString::number(controlMode)
                   + QLatin1Char(')'));
    if (m_usbMode) {
        m_usbCommands->setControlMode(controlMode, std::move(handler));
        return;
    }
    if (handler)
        later([handler] { handler(QByteArray(1, '\x01')); });
}

void MotorControlProtocol::cmdUserGetInputMode(ResponseHandler handler, IntResult result)
{
    DebugLogger::d(QStringLiteral("cmdUserGetInputMode()"));
    if (m_usbMode) {
        m_usbCommands->getInputMode(std::move(handler), std::move(result));
        return;
    }
    // Both callbacks are checked inside the lambda, so later() is given work even when neither is
    // set. The handler gets one byte 0x01 and the result gets -1.
    later([handler, result] {
        if (handler)
            handler(QByteArray(1, '\x01'));
        if (result)
            result(-1);
    });
}

void MotorControlProtocol::cmdUserGetControlMode(ResponseHandler handler, IntResult result)
{
    DebugLogger::d(QStringLiteral("cmdUserGetControlMode()"));
    if (m_usbMode) {
        m_usbCommands->getControlMode(std::move(handler), std::move(result));
        return;
    }
    // Outside USB mode this gives the same neutral answer as cmdUserGetInputMode: 0x01 to handler
    // and -1 to result.
    later([handler, result] {
        if (handler)
            handler(QByteArray(1, '\x01'));
        if (result)
            result(-1);
    });
}

void MotorControlProtocol::cmdGetDirection(IntResult result)
{
    DebugLogger::d(QStringLiteral("cmdGetDirection()"));
    if (m_usbMode) {
        m_usbCommands->getDirection(std::move(result));
        return;
    }
    // Outside USB mode the result receives direction 0 through later().
    if (result)
        later([result] { result(0); });
}

void MotorControlProtocol::cmdUserMotorCalibrated(ResponseHandler handler, BoolResult result)
{
    DebugLogger::d(QStringLiteral("cmdUserMotorCalibrated()"));
    if (m_usbMode) {
        m_usbCommands->motorCalibrated(std::move(handler), std::move(result));
        return;
    }
    // Outside USB mode only the result is answered, with false; handler is never called.
    if (result)
        later([result] { result(false); });
}

// This method, cmdRebootMotor and cmdUserEnterDfuMode pass no callback to their USB forms. Outside
// USB mode they only log.
void MotorControlProtocol::cmdUserCalibrateMotor()
{
    DebugLogger::d(QStringLiteral("cmdUserCalibrateMotor()"));
    if (m_usbMode)
        m_usbCommands->calibrateMotor();
}

void MotorControlProtocol::cmdRebootMotor()
{
    DebugLogger::d(QStringLiteral("cmdRebootMotor()"));
    if (m_usbMode)
        m_usbCommands->rebootMotor();
}

void MotorControlProtocol::cmdUserEnterDfuMode()
{
    DebugLogger::d(QStringLiteral("cmdUserEnterDfuMode()"));
    if (m_usbMode)
        m_usbCommands->enterDfuMode();
}

void MotorControlProtocol::cmdUserGetFirmwareVersion(TextResult result)
{
    DebugLogger::d(QStringLiteral("cmdUserGetFirmwareVersion()"));
    if (m_usbMode) {
        m_usbCommands->getFirmwareVersion(std::move(result));
        return;
    }
    // Outside USB mode the result receives an empty string; the hardware version below does the
    // same.
    if (result)
        later([result] { result(QString()); });
}

void MotorControlProtocol::cmdUserGetHardwareVersion(TextResult result)
{
    DebugLogger::d(QStringLiteral("cmdUserGetHardwareVersion()"));
    if (m_usbMode) {
        m_usbCommands->getHardwareVersion(std::move(result));
        return;
    }
    if (result)
        later([result] { result(QString()); });
}

// This USB call takes no callback, and outside USB mode the method only logs.
void MotorControlProtocol::cmdUserSaveCalibrated()
{
    DebugLogger::d(QStringLiteral("cmdUserSaveCalibrated()"));
    if (m_usbMode)
        m_usbCommands->saveCalibrated();
}

} // namespace rv

#pragma once

#include "protocol/mcp_requests.h"
#include "protocol/response_registry.h"
#include "transport/usb_maps.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace rv {

class UsbSession;
class UsbTransport;

// The engine's commands while it is in USB mode: each becomes one job of USB transport operations
// on the USB thread, and its handler receives the shape the motor model knows from the ASPEP link
// (the USB answer record for reads, [0] / [1] for the rest).
//
// Handlers and results arrive on a later turn of the engine's event loop, after the job has run
// (the device is never waited for on the event loop). The target writes are the exception: their
// [0] comes at once, before the write has run. Nothing registers in the response registry and
// nothing times out by the sweep; a device that stops answering makes its reads fail (the
// time-out's empty answer), and after kFailedReadsToLose of them in a row the engine is told the
// device is silent, as a motor that stops answering its PINGs is lost.
class UsbCommands
{
public:
    using ErrorReporter = std::function<void(int code)>;
    using IntResult = std::function<void(int)>;
    using BoolResult = std::function<void(bool)>;
    using TextResult = std::function<void(const QString &)>;

    // Error code of a USB operation that failed (the device was gone or a request failed).
    static constexpr int kErrorUsbOperation = 1;
    // How long after a save the device is let go of, so the next tick reconnects and refetches.
    static constexpr int kRestartDelayMs = 100;
    // Reads (runtime or parameters) failing in a row that make the device count as silent. Each
    // costs one request's time-out (a second), so a silent device is lost in about the time a
    // silent serial motor is.
    static constexpr int kFailedReadsToLose = 3;

    UsbCommands(UsbSession &session, ErrorReporter reportError);
    // Told, on the engine's thread, when kFailedReadsToLose reads in a row have failed.
    void setDeviceSilentHandler(std::function<void()> handler) { m_onDeviceSilent = std::move(handler); }

    const UsbPathMap &registerMap() const { return *m_registerMap; }
    const UsbPathMap &parameterMap() const { return *m_parameterMap; }

    void getDataElements(const QByteArray &idBytes, ResponseHandler handler);
    void userGetConfigs(const QList<int> &ids, ResponseHandler handler);
    void userSetConfigs(const mcp::ConfigMap &items, ResponseHandler handler);
    void startMotor(ResponseHandler handler);
    void stopMotor(ResponseHandler handler);
    void faultAck(ResponseHandler handler);
    void userResetConfig(ResponseHandler handler);
    void userMitZero();
    void resetEncCalibration(ResponseHandler handler);
    void resetPhaseOrderCalibration(ResponseHandler handler);
    void setTargetSpeed(double speed, ResponseHandler handler);
    void setTargetTorque(double torque, ResponseHandler handler);
    void setTargetPosition(double position, ResponseHandler handler);
    void mitPositionCtrl(double pos, double speedFF, double torqueFF, double kp, double kd);
    void setInputMode(int mode, ResponseHandler handler);
    void setControlMode(int mode, ResponseHandler handler);
    void getInputMode(ResponseHandler handler, IntResult result);
    void getControlMode(ResponseHandler handler, IntResult result);
    void getDirection(IntResult result);
    void motorCalibrated(ResponseHandler handler, BoolResult result);
    void calibrateMotor();
    void rebootMotor();
    void enterDfuMode();
    void getFirmwareVersion(TextResult result);
    void getHardwareVersion(TextResult result);
    void saveCalibrated();

private:
    using Operation = std::function<bool(UsbTransport &)>;

    // Runs `operation`; [0] to the handler when it was carried out, else error code 1 only.
    void runWaited(Operation operation, ResponseHandler handler);
    // Runs `operation`; reports error code 1 when it was not carried out. A `key` lets a newer
    // target replace one that is still waiting (only the latest target matters).
    void runUnwaited(Operation operation, const QString &key = QString());
    // Runs `operation`, then [0] whatever came of it.
    void runThenZero(Operation operation, ResponseHandler handler);
    void restartLater();
    void reportIfFailed(bool ok);
    // Counts a read's outcome towards the silence rule.
    void noteRead(bool answered);

    UsbSession &m_session;
    ErrorReporter m_reportError;
    std::function<void()> m_onDeviceSilent;
    int m_failedReads = 0;
    // Shared with the jobs, which may still run on the USB thread while the engine goes away.
    std::shared_ptr<const UsbPathMap> m_registerMap;
    std::shared_ptr<const UsbPathMap> m_parameterMap;
};

} // namespace rv

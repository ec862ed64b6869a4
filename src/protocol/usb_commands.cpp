/*
 * Turns each engine command into one job posted to the USB session's worker. The job runs
 * transport operations on the USB thread and returns a Completion, which runs later on the
 * engine's side and hands handlers a status byte or an answer record. The three run helpers hold
 * the patterns shared by commands without data. Reads feed noteRead, whose failure count in a row
 * decides when the device counts as silent. Saves end with restartLater, so the session reconnects
 * and refetches.
 */
#include "protocol/usb_commands.h"

#include "protocol/usb_answers.h"
#include "protocol/usb_session.h"
#include "transport/usb_transport.h"

#include <QTimer>

namespace rv {

namespace {

using Completion = UsbWorker::Completion;

// A one-byte status as handlers know it from the ASPEP link: 0 for done, 1 for refused or missing.
QByteArray status(char code)
{
    return QByteArray(1, code);
}

} // namespace

UsbCommands::UsbCommands(UsbSession &session, ErrorReporter reportError)
    : m_session(session),
      m_reportError(std::move(reportError)),
      m_registerMap(std::make_shared<const UsbPathMap>(buildRegisterMap())),
      m_parameterMap(std::make_shared<const UsbPathMap>(buildParameterMap()))
{
}

// Only failures are reported, always with the single code kErrorUsbOperation; success goes through
// the handler instead.
void UsbCommands::reportIfFailed(bool ok)
{
    if (!ok && m_reportError)
        m_reportError(kErrorUsbOperation);
}

// An answered read clears the count, so only failures in a row add up. With fail, fail, answer,
// fail the count stands at 1. On the third failure in a row the count goes back to 0 before the
// handler runs, so three more are needed to report silence again.
void UsbCommands::noteRead(bool answered)
{
    if (answered) {
        m_failedReads = 0;
        return;
    }
    if (++m_failedReads < kFailedReadsToLose)
        return;
    m_failedReads = 0;
    if (m_onDeviceSilent)
        m_onDeviceSilent();
}

// The timer's context is the session rather than this object, so under Qt's rules the restart is
// dropped if the session goes away first.
void UsbCommands::restartLater()
{
    UsbSession *session = &m_session;
    QTimer::singleShot(kRestartDelayMs, session, [session] { session->restart(); });
}

void UsbCommands::runWaited(Operation operation, ResponseHandler handler)
{
    // Only the boolean result crosses back from the USB thread; the operation itself is not used
    // after it runs.
    m_session.worker().post([this, operation = std::move(operation), handler = std::move(handler)](UsbTransport &t) {
        const bool ok = operation(t);
        return Completion([this, handler, ok] {
            reportIfFailed(ok);
            // A failed operation never reaches the handler, so its caller gets no [0] and no
            // time-out answer, only the error code.
            if (ok && handler)
                handler(status(0));
        });
    });
}

void UsbCommands::runUnwaited(Operation operation, const QString &key)
{
    // Jobs posted under the same non-empty key replace one still waiting; the default empty key
    // gives no replacing.
    m_session.worker().post(
        [this, operation = std::move(operation)](UsbTransport &t) {
            const bool ok = operation(t);
            return Completion([this, ok] { reportIfFailed(ok); });
        },
        key);
}

void UsbCommands::runThenZero(Operation operation, ResponseHandler handler)
{
    // The operation's result is ignored: no error is reported and the handler gets [0] even when
    // it failed. The job does not capture this.
    m_session.worker().post([operation = std::move(operation), handler = std::move(handler)](UsbTransport &t) {
        operation(t);
        return Completion([handler] {
            if (handler)
                handler(status(0));
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Reads and writes through the two maps

void UsbCommands::getDataElements(const QByteArray &idBytes, ResponseHandler handler)
{
    // The status checker asks for the runtime registers ten times a second without waiting for
    // the answers; while a slow device is still busy with one read, a newer identical read
    // replaces the one waiting behind it, whose caller gets the time-out answer.
    const QString key = QStringLiteral("get:") + QString::fromLatin1(idBytes.toHex());
    // A copy is kept because the handler itself moves into the job; the third argument to post
    // runs it with the empty, time-out-shaped answer when this job is replaced.
    ResponseHandler dropped = handler;
    m_session.worker().post(
        [this, map = m_registerMap, keys = registerKeys(idBytes), handler = std::move(handler)](UsbTransport &t) {
            // Empty when the read failed on the wire, or [1] when a key is missing from the map.
            const QByteArray record = usbAnswerRecord(t, *map, keys);
            return Completion([this, handler, record] {
                // Only the empty record counts as a failed read; the single byte [1] for an
                // unknown key counts as answered.
                noteRead(!record.isEmpty());
                if (handler)
                    handler(record);
            });
        },
        key,
        [dropped] {
            if (dropped)
                dropped(QByteArray());
        });
}

void UsbCommands::userGetConfigs(const QList<int> &ids, ResponseHandler handler)
{
    // The ids go to the parameter map as given, without the lowest-bit clearing registerKeys
    // applies. No key is passed, so every request runs.
    m_session.worker().post([this, map = m_parameterMap, ids, handler = std::move(handler)](UsbTransport &t) {
        const QByteArray record = usbAnswerRecord(t, *map, ids);
        return Completion([this, handler, record] {
            noteRead(!record.isEmpty());
            if (handler)
                handler(record);
        });
    });
}

void UsbCommands::userSetConfigs(const mcp::ConfigMap &items, ResponseHandler handler)
{
    m_session.worker().post([this, map = m_parameterMap, items, handler = std::move(handler)](UsbTransport &t) {
        // Entries missing from the map do not stop the others from being written or the
        // configuration from being saved.
        const int missing = usbWriteConfigs(t, *map, items);
        t.oSaveConfig();
        return Completion([this, handler, missing] {
            if (handler) {
                // One [1] per missing id, then a final [0]: with two ids missing the handler sees
                // [1], [1], [0].
                for (int i = 0; i < missing; ++i)
                    handler(status(1));
                handler(status(0));
            }
            // The device may restart after a save; start afresh rather than talk to a stale tree.
            restartLater();
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Commands that wait for the device

void UsbCommands::startMotor(ResponseHandler handler)
{
    runWaited([](UsbTransport &t) { return t.oStartMotor(); }, std::move(handler));
}

void UsbCommands::stopMotor(ResponseHandler handler)
{
    runWaited([](UsbTransport &t) { return t.oStopMotor(); }, std::move(handler));
}

void UsbCommands::faultAck(ResponseHandler handler)
{
    runWaited([](UsbTransport &t) { return t.oClearErrors(); }, std::move(handler));
}

void UsbCommands::userResetConfig(ResponseHandler handler)
{
    runThenZero([](UsbTransport &t) { return t.oResetConfig(); }, std::move(handler));
}

void UsbCommands::userMitZero()
{
    runUnwaited([](UsbTransport &t) { return t.oSetZero(); });
}

void UsbCommands::resetEncCalibration(ResponseHandler handler)
{
    runThenZero([](UsbTransport &t) { return t.oResetEncCalibration(); }, std::move(handler));
}

void UsbCommands::resetPhaseOrderCalibration(ResponseHandler handler)
{
    runThenZero([](UsbTransport &t) { return t.oResetMotorCalibration(); }, std::move(handler));
}

void UsbCommands::setInputMode(int mode, ResponseHandler handler)
{
    runThenZero([mode](UsbTransport &t) { return t.oSetInputMode(mode); }, std::move(handler));
}

void UsbCommands::setControlMode(int mode, ResponseHandler handler)
{
    runThenZero([mode](UsbTransport &t) { return t.oSetControlMode(mode); }, std::move(handler));
}

// ---------------------------------------------------------------------------------------------
// Targets: answered at once, written behind

void UsbCommands::setTargetSpeed(double speed, ResponseHandler handler)
{
    // Queued on the session, so the [0] arrives on a later turn, before the write has run; a
    // failed write shows only as the error code.
    if (handler)
        QMetaObject::invokeMethod(&m_session, [handler] { handler(status(0)); }, Qt::QueuedConnection);
    // One key per target kind, so a speed never replaces a waiting torque or position.
    runUnwaited([speed](UsbTransport &t) { return t.oSetTargetSpeed(speed); }, QStringLiteral("target:speed"));
}

void UsbCommands::setTargetTorque(double torque, ResponseHandler handler)
{
    if (handler)
        QMetaObject::invokeMethod(&m_session, [handler] { handler(status(0)); }, Qt::QueuedConnection);
    runUnwaited([torque](UsbTransport &t) { return t.oSetTargetTorque(torque); }, QStringLiteral("target:torque"));
}

void UsbCommands::setTargetPosition(double position, ResponseHandler handler)
{
    if (handler)
        QMetaObject::invokeMethod(&m_session, [handler] { handler(status(0)); }, Qt::QueuedConnection);
    runUnwaited([position](UsbTransport &t) { return t.oSetTargetPosition(position); },
                QStringLiteral("target:position"));
}

// Without a handler nothing answers the caller; only a failure is reported, through the error
// code.
void UsbCommands::mitPositionCtrl(double pos, double speedFF, double torqueFF, double kp, double kd)
{
    runUnwaited([=](UsbTransport &t) { return t.oSetTargetMit(pos, speedFF, torqueFF, kp, kd); },
                QStringLiteral("target:mit"));
}

// ---------------------------------------------------------------------------------------------
// Reads with a result

void UsbCommands::getInputMode(ResponseHandler handler, IntResult result)
{
    // The read has no failure check: the handler always gets [0] and the result gets whatever
    // value the transport returned.
    m_session.worker().post([handler = std::move(handler), result = std::move(result)](UsbTransport &t) {
        const int mode = t.oGetInputMode();
        return Completion([handler, result, mode] {
            if (handler)
                handler(status(0));
            if (result)
                result(mode);
        });
    });
}

void UsbCommands::getControlMode(ResponseHandler handler, IntResult result)
{
    m_session.worker().post([handler = std::move(handler), result = std::move(result)](UsbTransport &t) {
        const int mode = t.oGetControlMode();
        return Completion([handler, result, mode] {
            if (handler)
                handler(status(0));
            if (result)
                result(mode);
        });
    });
}

void UsbCommands::getDirection(IntResult result)
{
    m_session.worker().post([result = std::move(result)](UsbTransport &t) {
        const int direction = t.oGetDirection();
        return Completion([result, direction] {
            if (result)
                result(direction);
        });
    });
}

void UsbCommands::motorCalibrated(ResponseHandler handler, BoolResult result)
{
    m_session.worker().post([handler = std::move(handler), result = std::move(result)](UsbTransport &t) {
        const bool calibrated = t.oIsMotorCalibrated();
        return Completion([handler, result, calibrated] {
            // Here the status carries the answer: [0] when calibrated, [1] when not, so the
            // handler alone can tell the two apart.
            if (handler)
                handler(status(calibrated ? 0 : 1));
            if (result)
                result(calibrated);
        });
    });
}

void UsbCommands::getFirmwareVersion(TextResult result)
{
    m_session.worker().post([result = std::move(result)](UsbTransport &t) {
        const QString text = t.oGetFirmwareVersion();
        return Completion([result, text] {
            if (result)
                result(text);
        });
    });
}

void UsbCommands::getHardwareVersion(TextResult result)
{
    m_session.worker().post([result = std::move(result)](UsbTransport &t) {
        const QString text = t.oGetHardwareVersion();
        return Completion([result, text] {
            if (result)
                result(text);
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Maintenance without a handler

void UsbCommands::calibrateMotor()
{
    runUnwaited([](UsbTransport &t) { return t.oCalibrateMotor(); });
}

void UsbCommands::rebootMotor()
{
    runUnwaited([](UsbTransport &t) { return t.oRebootMotor(); });
}

void UsbCommands::enterDfuMode()
{
    runUnwaited([](UsbTransport &t) { return t.oEnterDfuMode(); });
}

void UsbCommands::saveCalibrated()
{
    // Both saves run and their results are ignored; the restart follows in every case, since the
    // device may restart after a save.
    m_session.worker().post([this](UsbTransport &t) {
        t.oSaveCalibrated();
        t.oSaveConfig();
        return Completion([this] { restartLater(); });
    });
}

} // namespace rv

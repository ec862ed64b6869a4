#pragma once

#include "common/localizations.h"
#include "common/number.h"
#include "common/ordered_map.h"
#include "firmware/firmware_progress.h"
#include "logging/datalog_codec.h"
#include "logging/repeated_line.h"
#include "motor/conversions.h"
#include "motor/motor_datalog.h"
#include "motor/motor_errors.h"
#include "motor/motor_ui.h"
#include "motor/parameter_set.h"
#include "motor/runtime_registers.h"
#include "motor/user_command_queue.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace rv {

class Clock;
class FirmwareUpdater;
class MotorControlProtocol;
class PlatformServices;
class Preferences;
class Scheduler;
class SerialPortDriver;

// What a Motor needs from the program around it. References must outlive the Motor.
struct MotorEnvironment
{
    UiContext uiContext;        // localises every text the model shows or logs as localised
    Preferences &prefs;         // parameters between runs; the engine's serial port and bridge
    const Clock &clock;         // handed to the protocol engine
    PlatformServices &platform; // documents folder and share sheet (parameter export)
    MotorUi *ui = nullptr;      // toasts and the calibration dialog; null shows nothing
    Scheduler *scheduler = nullptr; // delayed steps of action sequences; null is the QTimer one
};

// The program's model of the one connected motor. It owns the protocol engine, turns link
// events into messages for the user, reads the parameters once per connection and then polls
// the runtime registers every 100 ms, and reports to the page that created it through four
// callbacks. The same operations serve every link; each one asks the engine for the link mode
// at the moment it acts.
//
// Concerns live in companion files: link events and the status checker here (motor.cpp), the
// three read sequences (motor_reads.cpp), parameter writing, reset and export
// (motor_parameters.cpp), motion commands (motor_commands.cpp), calibration and driver queries
// (motor_maintenance.cpp), the data log (motor_datalog.cpp), the firmware update entry
// (motor_firmware.cpp) and the error texts (motor_errors.cpp).
//
// Everything runs on the Qt event loop. Results and callbacks arrive on later turns; in USB mode
// a command's handler may run more than once, so nothing here treats a handler as one-shot.
class Motor : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void()>;
    using DataLogSamplesCallback = std::function<void(const DataLogSamples &samples)>;
    using IntResult = std::function<void(int)>;
    using BoolResult = std::function<void(bool)>;
    using TextResult = std::function<void(const QString &)>;
    // Told how each motor command ended: its name ("startMotor", "execSpeedRamp",
    // "updateParameters", ...) and the status the motor answered, or nothing on a time-out.
    using CommandObserver = std::function<void(const QString &name, std::optional<int> status)>;
    // Identification strings by element id: 33 firmware version text, 225 maker and model.
    using ManufactureMap = OrderedMap<int, QString>;

    static constexpr int kStatusCheckPeriodMs = 100;
    static constexpr int kDataLogConfigDelayMs = 50;

    // Loads the stored parameters over the defaults, creates the protocol engine (which starts
    // looking for a motor at once), registers the six link callbacks and starts the status checker.
    Motor(const MotorEnvironment &environment, std::unique_ptr<SerialPortDriver> serialDriver,
          QObject *parent = nullptr);
    ~Motor() override;

    // connected, parameters retrieved, runtime status, data-log samples. The samples list is
    // reused by the next packet: copy it before keeping it.
    void setCallbacks(Callback onConnected, Callback onParametersRetrieved, Callback onRuntimeStatus,
                      DataLogSamplesCallback onDataLog);

    // For callers that act on the outcome (the command-line tool); the window uses the toasts.
    void setCommandObserver(CommandObserver observer) { m_commandObserver = std::move(observer); }

    // ---- queries ----
    bool isConnected() const;
    // The runtime value under (id | 1), or nothing; pass the id with its motor bits clear.
    std::optional<Number> getRuntimeReg(int id) const;
    MotorControlProtocol &mcp() { return *m_mcp; }
    const MotorControlProtocol &mcp() const { return *m_mcp; }
    Preferences &prefs() { return m_prefs; }
    // The clock the Motor was given (snapshot times read it too).
    const Clock &clock() const { return m_clock; }
    // Delayed steps of multi-step actions run here with the Motor as their context, so a sequence
    // started from a page still finishes after the page is gone.
    Scheduler &scheduler() { return m_scheduler; }

    // The pages read and edit the set in place; an edit changes only the in-memory value.
    ParameterSet &parameters() { return m_parameters; }
    const ParameterSet &parameters() const { return m_parameters; }
    const ParameterSet &retrievedParameters() const { return m_retrievedParameters; }
    const ManufactureMap &manufacture() const { return m_manufacture; }
    const RuntimeRecord &runtimeRegs() const { return m_runtime.runtimeRegs; }
    double lastPositionRad() const { return m_runtime.lastPositionRad; }

    const QList<int> &dataLogCfg() const { return m_dataLog.config(); }
    const QByteArray &ids16Bytes() const { return m_dataLog.ids16Bytes(); }
    const QByteArray &ids32Bytes() const { return m_dataLog.ids32Bytes(); }
    int mark() const { return m_dataLog.mark(); }
    int rate16() const { return m_dataLog.rate16(); }
    int rate32() const { return m_dataLog.rate32(); }
    const DataLogSamples &dataLogSamples() const { return m_dataLog.samples(); }

    bool ready() const { return m_ready; }
    // A complete parameter read of the present link exists: the set holds this motor's values,
    // and only then may it be written back (SYNC).
    bool parametersReadOnThisLink() const { return m_readThisLink; }
    // The identification strings were read on the present link (until then manufacture() holds
    // the start values or an earlier link's).
    bool identificationReadOnThisLink() const { return m_identificationThisLink; }
    bool updatingFirmware() const { return m_updatingFirmware; }
    int direction() const { return m_direction; }
    bool calibrating() const { return m_calibrating; }
    int getResHash() const { return m_getResHash; }
    int setResHash() const { return m_setResHash; }
    // User commands go out one at a time (see UserCommandQueue).
    const UserCommandQueue &userCommands() const { return m_userCommands; }
    bool statusCheckerActive() const { return m_statusCheckTimer.isActive(); }

    // ---- conversions with the present parameters and link mode ----
    MotorUnits units() const { return MotorUnits(m_parameters); }
    // A raw register value in output-shaft units; the measured position also sets lastPositionRad.
    Number _transformData(int id, const Number &raw);
    // The fault bit's text as a localisation key (the caller localises it).
    QString fault2String(const Number &value, int word) const;
    // The name of a parameter id of 256 and above; the empty text for any other id.
    static QString oId2String(int id);

    // ---- the read sequences (the status checker starts them) ----
    void retrieveManufacture();
    void retrieveParameters();
    void retrieveRuntimeStatus();

    // ---- parameters ----
    void updateParametesInPrefs();
    // SYNC: writes the edits as one change set. An automatic snapshot of the last complete read
    // goes first, under `snapshotReason` ("sync", "set", "apply", "restore"); without one nothing
    // is sent. The reset takes one too ("reset").
    void updateParameters(const QString &snapshotReason = QStringLiteral("sync"));
    void resetParameters();
    void shareParameters();

    // ---- motion (output shaft: rpm, N·m, rad; durations in ms) ----
    void execSpeedRamp(double speedInRpm, std::int64_t durationInMs);
    void execTorqueRamp(double torqueInNm, std::int64_t durationInMs);
    void execPositionRamp(double positionInRad, std::int64_t durationInMs);
    void execPositionMit(double pos, double speedFF, double torqueFF, double kp, double kd);
    void setControlMode(int controlMode);
    void setInputMode(int inputMode);
    void getControlMode(IntResult result); // −1 without a USB link
    void getInputMode(IntResult result);
    void startMotor();
    // `answered` (may be empty) learns whether the motor answered; it is not called when the
    // command could not be sent at all (no link).
    void stopMotor(BoolResult answered = {});
    // The stop command on the wire before this returns, no answer awaited: the window is closing
    // and its link goes with it.
    void stopMotorNow();
    void ackFaultOver();

    // ---- maintenance ----
    void setZero();
    void calibrateMotor();
    void resetFirstEncCalibration();
    void resetSecondEncCalibration();
    void resetPhaseOrderCalibration();
    void isMotorCalibrated(BoolResult result);     // false without a USB link
    void getFirmwareVersion(TextResult result);    // "" without a USB link
    void getHardwareVersion(TextResult result);
    void enterDfuMode();
    // Flashes an Intel HEX file through the driver's bootloader; a second call while one runs is
    // ignored. The status checker pauses for the whole update. `observer` (may be empty) follows
    // the steps, percentages, speed and time left; `options` can ask for a read-back check or
    // reach a board that already waits in its bootloader (no motor link).
    void updateFirmware(const QString &path, FirmwareProgressObserver observer = {},
                        FirmwareUpdateOptions options = {});

    // ---- data log ----
    void configDataLog(const QList<int> &ids);

    // ---- errors ----
    // Warning toast and warning log for `code`, with `errMsg` as the detail when given.
    void _onError(int code, const QString &errMsg = QString());

    // ---- event entry points, public so tests can run them at a moment they choose ----
    void statusCheckTick();
    void _onDataLogPacket(quint32 timestamp, quint16 trailer, const QByteArray &payload);

signals:
    // For any number of views that show what the motor holds (the callbacks above have one owner).
    // Values of a parameter read went into the set (a short reply's decoded part included).
    void parametersRead();
    // The identification strings (maker, model, firmware version) were read.
    void identificationRead();
    // A motor command ended: its name and the status the motor answered, or nothing on a
    // time-out or a refusal before sending (the same as the CommandObserver, for any number of
    // listeners).
    void commandEnded(const QString &name, std::optional<int> status);
    // A runtime record arrived (position, speed, state ...), ten times a second while polling.
    void runtimeRead();
    // The link came up or went away; a change between USB and serial/bridge comes with one of them.
    void linkChanged();

private:
    // Link events from the engine.
    void _onLinkConnected();
    void _onLinkDisconnected();
    void _onLinkBeacon();
    void _onLinkPing();

    // After a loss: the runtime readings, the parameter set and the last read set of the lost
    // link are dropped (the set is defaults and preferences again, as at start).
    void forgetLinkValues();
    void _initStatusChecker();
    void _cancelStatusChecker();
    // A data log that stopped reaching the window while the link stayed up: ask again.
    void checkDataLogFlow();

    // Reply handlers of the read sequences.
    void _onManufactureReply(const QByteArray &reply);
    void _onParametersReply(const QByteArray &reply);
    void _onRuntimeReply(const QByteArray &reply);

    void reportOutcome(const QString &name, std::optional<int> status)
    {
        if (m_commandObserver)
            m_commandObserver(name, status);
        emit commandEnded(name, status);
    }
    // The handler of a command whose reply starts with its status: a time-out logs
    // `timeoutText`, a non-zero code goes to _onError, and `resultPrefix` + code is logged.
    std::function<void(const QByteArray &)> statusHandler(const QString &resultPrefix, const QString &timeoutText);
    // The handler of the calibration resets; `logResult` writes the result line.
    std::function<void(const QByteArray &)> calibrationResetHandler(const QString &name, bool logResult);
    // A ramp's handler: "<call>返回值=<code>", or "<call>超时" on a time-out.
    std::function<void(const QByteArray &)> rampHandler(const QString &call);
    // The register write of a ramp over ASPEP; a refused target (no block) sends nothing.
    void writeRampRegister(int key, const std::optional<QByteArray> &block, const QString &call);
    // A target the link cannot carry: logged, and `handler` gets the refusal code on a later turn.
    void refuseTarget(const QString &call, const std::function<void(const QByteArray &)> &handler);

    // The automatic snapshot before a write of `command`; false (reported as the command's outcome,
    // nothing sent) when none could be saved.
    bool snapshotBeforeWrite(const QString &command, const QString &reason);
    // Hands the update to the FirmwareUpdater (created on first use).
    void _startFirmwareUpdate(const QString &path, std::function<void(double)> onProgress,
                              std::function<void(const QString &)> onMessage, std::function<void(bool)> done,
                              FirmwareProgressObserver observer = {}, FirmwareUpdateOptions options = {});
    // Runs `fn` on a later turn of the event loop, unless the Motor is gone by then.
    void later(std::function<void()> fn);
    QString local(const QString &text) const { return m_uiContext.toLocal(text); }
    bool usbMode() const;

    UiContext m_uiContext;
    Preferences &m_prefs;
    const Clock &m_clock;
    PlatformServices &m_platform;
    Scheduler &m_scheduler;
    NullMotorUi m_nullUi; // shows nothing, for a Motor created without a window
    MotorUi &m_ui;
    MotorErrorReporter m_errors;

    QTimer m_statusCheckTimer;
    int m_getResHash = 0;
    int m_setResHash = 0;
    ParameterSet m_parameters;
    ManufactureMap m_manufacture;
    RuntimeState m_runtime; // runtimeRegs and lastPositionRad
    MotorDataLog m_dataLog;
    DataLogWatch m_dataLogWatch;
    // When the last runtime record came back: a data log that falls silent together with the
    // runtime reads is the link going, which the link's own supervision reports.
    std::int64_t m_lastRuntimeReplyMs = 0;
    ParameterSet m_retrievedParameters;
    CommandObserver m_commandObserver;
    bool m_ready = false;
    // A complete parameter read of the present link exists: edits are measured against it.
    bool m_readThisLink = false;
    bool m_identificationThisLink = false;
    // Values of a link are held (it connected since they were last dropped).
    bool m_linkValuesHeld = false;
    bool m_updatingFirmware = false;
    int m_direction = 0;
    bool m_calibrating = false;
    // A device that stops answering times out every runtime read, ten a second: told once, then
    // counted until a read is answered again.
    RepeatedLine m_runtimeTimeoutLog;

    // Before the engine: its handlers reach the queue.
    UserCommandQueue m_userCommands;

    Callback m_onConnected;
    Callback m_onParametersRetrieved;
    Callback m_onRuntimeStatus;
    DataLogSamplesCallback m_onDataLog;

    // Declared after the fields so it goes first: no engine callback or handler outlives the
    // fields it touches.
    std::unique_ptr<MotorControlProtocol> m_mcp;
    // Created with the first update; it holds the engine, so it goes before it.
    std::unique_ptr<FirmwareUpdater> m_firmwareUpdater;
};

} // namespace rv

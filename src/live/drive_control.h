#pragma once

#include "common/localizations.h"
#include "live/live_values.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace rv {

class Clock;
class DriveMotor;
class LiveSink;

// What the home page's controls do to the motor: the gauges' targets with their throttling, START
// and STOP, taps on the status indicator, the mode switch with its ramps to zero and the modes
// read back from a USB driver. Widget-free; the page forwards its controls' callbacks here.
//
// Speed and torque targets go out at most once per ramp duration. A drag's last target is never
// lost: when the interval drops it, it goes out once the interval has passed. That pending send
// is cancelled by STOP, a mode switch, the motor leaving the running state and a disconnect, so
// it can never drive the motor after the user stopped it.
//
// STOP ramps the targets to zero and sends the stop command once the ramps had their time. That
// pending stop belongs to the STOP that armed it: START and the motor leaving the running state
// cancel it (otherwise it would stop a motor started again in the meantime), a link that drops
// before it goes out is said aloud, and a page that goes away sends it at once.
class DriveControl
{
public:
    static constexpr int kStopRampMs = 800;      // ramps to zero before a stop or a mode switch
    static constexpr int kStopDelayMs = 800;     // STOP waits for them
    static constexpr int kConnectReadDelayMs = 100; // USB: modes read after a connection

    // Codes written for each mode (USB only): control mode, input mode.
    struct ModeCodes
    {
        int controlMode;
        int inputMode;
    };
    static ModeCodes modeCodes(int mode);
    // The mode's name as shown by the mode switch's toast (a localisation key).
    static QString modeName(int mode);

    DriveControl(DriveMotor &motor, LiveValues &values, LiveSink &sink, const Clock &clock, UiContext ui);
    ~DriveControl();
    DriveControl(const DriveControl &) = delete;
    DriveControl &operator=(const DriveControl &) = delete;

    // ---- the gauges' target callbacks ----
    void speedTarget(double rpm);
    void torqueTarget(double nm);
    // Position mode: a committed target (tap, start of a long press, typed value) and a moving one.
    void positionTarget(double degrees);
    void positionDrag(double degrees);
    // MIT form of the position gauge: committed or moving target, and the dialog's parameters.
    void mitPositionTarget(double degrees);
    void mitParameters(double degrees, double speedFF, double torqueFF, double kp, double kd);

    // ---- buttons ----
    void startStop();
    void indicatorTap();
    // The mode bar picked mode `n` (0..3); the same mode as shown does nothing. Returns whether
    // the mode changed. `onModeSet` runs right after `mode` changed, before the toast (the
    // page's state renames the chart series there).
    bool switchMode(int n);
    void setOnModeSet(std::function<void()> onModeSet) { m_onModeSet = std::move(onModeSet); }

    // ---- link events, from the page's state ----
    // A connection: in USB mode the control and input modes are read 100 ms later.
    void onConnected();
    // `running` changed or the link went away: a pending target must never reach the motor.
    void onRunningChanged(bool running);
    // The link went away: a pending target is dropped, and a pending stop that can no longer be
    // sent is logged and shown, never dropped silently.
    void onDisconnected();

    // Whether a dropped target waits to go out (tests).
    bool hasPendingTarget() const;
    // Sends the pending target if its interval has passed; the pending timer calls this (tests
    // call it after moving their clock).
    void flushPendingTarget();
    // Cancels a pending target.
    void cancelPendingTarget();

    // Whether a STOP waits for its ramps before the stop command goes out.
    bool hasPendingStop() const { return m_stopDueMs.has_value(); }
    // Sends the pending stop if its time has come; its timer calls this (tests call it after
    // moving their clock).
    void flushPendingStop();
    // The page goes away: a pending stop goes out now, before the link closes behind it.
    void sendPendingStopNow();

    // The text shown when a pending stop could not be sent (a localisation key).
    static QString stopNotSentText();

private:
    enum class Pending { None, Speed, Torque };

    void ensureModes(int controlMode, int inputMode, bool checkInput);
    void sendPending(Pending kind, double value, std::int64_t now);
    void readModesBack();
    void armPending(Pending kind);
    std::int64_t pendingDueMs() const;
    void armStop();
    void cancelPendingStop();
    void reportStopNotSent(const QString &why);

    DriveMotor &m_motor;
    LiveValues &m_values;
    LiveSink &m_sink;
    const Clock &m_clock;
    UiContext m_ui;
    std::int64_t m_lastSpeedCmdTime;
    std::int64_t m_lastTorqueCmdTime;
    Pending m_pending = Pending::None;
    QTimer m_pendingTimer;
    QTimer m_stopTimer;
    QTimer m_connectReadTimer;
    double m_pendingValue = 0;
    std::optional<std::int64_t> m_stopDueMs; // when the pending stop goes out
    std::function<void()> m_onModeSet;
    // Answers of the driver's reads arrive later; they find out through this whether the control
    // is still there.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace rv

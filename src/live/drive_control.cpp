// The home page's controls acting on the motor: targets, START/STOP, indicator taps, modes.
#include "live/drive_control.h"

#include "common/angles.h"
#include "common/clock.h"
#include "live/drive_motor.h"
#include "live/live_sink.h"
#include "logging/debuglogger.h"
#include "motor/motor_state.h"

#include <algorithm>
#include <cmath>

namespace rv {

namespace {

// Compared with the absolute last reference, so a target of -0.005 counts as zero and STOP sends
// no ramp for it.
constexpr double kStopThreshold = 0.01; // targets below this need no ramp to zero

} // namespace

// Mode 0 and any value outside 1..3 fall to {2, 1}. These pairs are the ones speedTarget,
// torqueTarget, positionTarget and the MIT targets pass to ensureModes, so a mode switch and the
// next target ask for the same codes.
DriveControl::ModeCodes DriveControl::modeCodes(int mode)
{
    switch (mode) {
    case 1:
        return {1, 1};
    case 2:
        return {3, 3};
    case 3:
        return {3, 9};
    default:
        return {2, 1};
    }
}

// Same numbering as modeCodes: an unknown mode gets the mode-0 name.
QString DriveControl::modeName(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("力矩模式");
    case 2:
        return QStringLiteral("位置模式");
    case 3:
        return QStringLiteral("综合控制MIT模式");
    default:
        return QStringLiteral("速度模式");
    }
}

// Both last-command times start at construction, so with a nonzero ramp duration the first target
// within that duration is held back rather than sent at once.
DriveControl::DriveControl(DriveMotor &motor, LiveValues &values, LiveSink &sink, const Clock &clock, UiContext ui)
    : m_motor(motor), m_values(values), m_sink(sink), m_clock(clock), m_ui(ui),
      m_lastSpeedCmdTime(clock.nowMs()), m_lastTorqueCmdTime(clock.nowMs())
{
    // Each timer is single-shot; the flush methods restart it themselves when it fires before the
    // due time.
    m_pendingTimer.setSingleShot(true);
    QObject::connect(&m_pendingTimer, &QTimer::timeout, [this] { flushPendingTarget(); });
    m_stopTimer.setSingleShot(true);
    QObject::connect(&m_stopTimer, &QTimer::timeout, [this] { flushPendingStop(); });
    m_connectReadTimer.setSingleShot(true);
    m_connectReadTimer.setInterval(kConnectReadDelayMs);
    QObject::connect(&m_connectReadTimer, &QTimer::timeout, [this] { readModesBack(); });
}

// Pending answers hold only weak copies of m_alive and check them before touching this object;
// they expire once the member is destroyed with it.
DriveControl::~DriveControl()
{
    *m_alive = false;
}

// ---------------------------------------------------------------------------------------------
// Targets

void DriveControl::ensureModes(int controlMode, int inputMode, bool checkInput)
{
    // With checkInput false only the control mode is compared: a control mode of 2 with any input
    // mode takes a speed target without a write.
    if (m_values.controlMode == controlMode && (!checkInput || m_values.inputMode == inputMode))
        return;
    // Both codes are written even when only one differs.
    m_motor.setControlMode(controlMode);
    m_motor.setInputMode(inputMode);
    // The fields change only when the driver confirms; without this read every drag event would
    // set the modes again.
    if (m_motor.usbMode())
        readModesBack();
}

// Pending::None sends nothing. The time stored here is what the next target's interval and
// pendingDueMs count from.
void DriveControl::sendPending(Pending kind, double value, std::int64_t now)
{
    if (kind == Pending::Speed) {
        m_motor.execSpeedRamp(value, m_values.speedRampMs);
        m_lastSpeedCmdTime = now;
    } else if (kind == Pending::Torque) {
        m_motor.execTorqueRamp(value, m_values.torqueRampMs);
        m_lastTorqueCmdTime = now;
    }
}

// Example with speedRampMs 200: after a send at t=900, a target at t=1000 is held (100 < 200), and
// the held value goes out at 1100.
void DriveControl::speedTarget(double rpm)
{
    ensureModes(2, 1, false);
    m_values.lastSpeedRef = rpm;
    const std::int64_t now = m_clock.nowMs();
    if (now - m_lastSpeedCmdTime >= m_values.speedRampMs) {
        // The interval has passed, so a held speed value is older than this one and is dropped
        // before sending.
        if (m_pending == Pending::Speed)
            cancelPendingTarget();
        sendPending(Pending::Speed, rpm, now);
        return;
    }
    // Only the newest value is kept; each held drag event overwrites the one before.
    m_pendingValue = rpm;
    armPending(Pending::Speed);
}

// Same throttle as speedTarget, with the torque interval, the torque reference and the codes {1,
// 1}.
void DriveControl::torqueTarget(double nm)
{
    ensureModes(1, 1, false);
    m_values.lastTorqueRef = nm;
    const std::int64_t now = m_clock.nowMs();
    if (now - m_lastTorqueCmdTime >= m_values.torqueRampMs) {
        if (m_pending == Pending::Torque)
            cancelPendingTarget();
        sendPending(Pending::Torque, nm, now);
        return;
    }
    m_pendingValue = nm;
    armPending(Pending::Torque);
}

// Any kind but Speed, None included, reads the torque due time; the callers set or check m_pending
// first.
std::int64_t DriveControl::pendingDueMs() const
{
    if (m_pending == Pending::Speed)
        return m_lastSpeedCmdTime + m_values.speedRampMs;
    return m_lastTorqueCmdTime + m_values.torqueRampMs;
}

void DriveControl::armPending(Pending kind)
{
    m_pending = kind;
    // Clamped at 0 for a due time already past, and below at 60000 ms so the int passed to QTimer
    // stays in range; a longer wait is finished by flushPendingTarget restarting the timer.
    const std::int64_t wait = std::max<std::int64_t>(0, pendingDueMs() - m_clock.nowMs());
    // Re-armed only when idle: a drag's later events must not keep pushing the send away.
    if (!m_pendingTimer.isActive())
        m_pendingTimer.start(static_cast<int>(std::min<std::int64_t>(wait, 60'000)));
}

bool DriveControl::hasPendingTarget() const
{
    return m_pending != Pending::None;
}

void DriveControl::flushPendingTarget()
{
    if (m_pending == Pending::None)
        return;
    const std::int64_t now = m_clock.nowMs();
    // The timer can fire before the due time (it was started for an older due time or clamped to a
    // minute); then it runs again for the remainder instead of sending early.
    if (now < pendingDueMs()) {
        m_pendingTimer.start(static_cast<int>(std::min<std::int64_t>(pendingDueMs() - now, 60'000)));
        return;
    }
    // Copied first, because cancelPendingTarget sets m_pending to None, which sendPending ignores.
    const Pending kind = m_pending;
    cancelPendingTarget();
    sendPending(kind, m_pendingValue, now);
}

void DriveControl::cancelPendingTarget()
{
    m_pending = Pending::None;
    m_pendingTimer.stop();
}

void DriveControl::positionTarget(double degrees)
{
    // Position targets go out on every call with no throttle, and both codes are checked.
    ensureModes(3, 3, true);
    m_values.positionTarget = degreesToRadians(degrees);
    m_motor.execPositionRamp(m_values.positionTarget, m_values.positionRampMs);
    m_sink.rebuild();
}

void DriveControl::positionDrag(double degrees)
{
    m_values.positionTarget = degreesToRadians(degrees);
    // A drag skips ensureModes and ramps in 0 ms, so the motor follows the moving target directly
    // under the modes left by the last committed target.
    m_motor.execPositionRamp(m_values.positionTarget, 0);
    m_sink.rebuild();
}

void DriveControl::mitPositionTarget(double degrees)
{
    ensureModes(3, 9, true);
    m_values.positionTarget = degreesToRadians(degrees);
    // The MIT target also goes out with a zero-length ramp, after the codes {3, 9} are checked.
    m_motor.execPositionRamp(m_values.positionTarget, 0);
    m_sink.rebuild();
}

// The feed-forwards and gains are stored in m_values before the send so the rebuilt page shows
// what was sent.
void DriveControl::mitParameters(double degrees, double speedFF, double torqueFF, double kp, double kd)
{
    ensureModes(3, 9, true);
    m_values.positionTarget = degreesToRadians(degrees);
    m_values.mitSpeedFF = speedFF;
    m_values.mitTorqueFF = torqueFF;
    m_values.mitKp = kp;
    m_values.mitKd = kd;
    m_motor.execPositionMit(m_values.positionTarget, speedFF, torqueFF, kp, kd);
    m_sink.rebuild();
}

// ---------------------------------------------------------------------------------------------
// Buttons

void DriveControl::startStop()
{
    if (!m_values.running) {
        // A stop still waiting from an earlier STOP would undo this START.
        cancelPendingStop();
        // Outside USB mode START goes out with no calibration check.
        if (!m_motor.usbMode()) {
            m_motor.startMotor();
            return;
        }
        std::weak_ptr<bool> alive = m_alive;
        // Shared by every copy of the callback, so a repeated answer finds it set and returns.
        auto asked = std::make_shared<bool>(false);
        m_motor.isMotorCalibrated([this, alive, asked](bool calibrated) {
            // A USB answer may come more than once; the user pressed START once.
            if (alive.expired() || *asked)
                return;
            *asked = true;
            if (calibrated) {
                m_motor.startMotor();
                return;
            }
            // An uncalibrated motor is not started: the user is asked, and only an accepted answer
            // starts the calibration.
            m_sink.askToCalibrate(m_ui.toLocal(QStringLiteral("电机未校准，是否进行校准？")),
                                  m_ui.toLocal(QStringLiteral("确定")), m_ui.toLocal(QStringLiteral("取消")),
                                  [this, alive](bool accepted) {
                                      if (accepted && !alive.expired())
                                          m_motor.calibrateMotor();
                                  });
        });
        return;
    }
    // STOP path: a held target is dropped first so it cannot go out after the ramps to zero.
    cancelPendingTarget();
    // The stop command itself waits in armStop for kStopDelayMs, which equals kStopRampMs, so the
    // ramps have their time.
    if (std::abs(m_values.lastSpeedRef) > kStopThreshold)
        m_motor.execSpeedRamp(0, kStopRampMs);
    if (std::abs(m_values.lastTorqueRef) > kStopThreshold)
        m_motor.execTorqueRamp(0, kStopRampMs);
    armStop();
}

// ---------------------------------------------------------------------------------------------
// The pending stop

QString DriveControl::stopNotSentText()
{
    return QStringLiteral("STOP未发送——电机可能仍在运行");
}

void DriveControl::armStop()
{
    // A second STOP while the first waits keeps the first one's time: pressing again must never
    // push the stop further away.
    if (hasPendingStop())
        return;
    // Example: STOP at t=5000 sets the due time to 5800; a second STOP at 5300 returns above and
    // leaves it at 5800.
    m_stopDueMs = m_clock.nowMs() + kStopDelayMs;
    m_stopTimer.start(kStopDelayMs);
}

void DriveControl::cancelPendingStop()
{
    m_stopDueMs.reset();
    m_stopTimer.stop();
}

void DriveControl::flushPendingStop()
{
    if (!hasPendingStop())
        return;
    const std::int64_t now = m_clock.nowMs();
    // An early timeout restarts the timer for the rest instead of stopping before the ramps are
    // over.
    if (now < *m_stopDueMs) {
        m_stopTimer.start(static_cast<int>(std::min<std::int64_t>(*m_stopDueMs - now, 60'000)));
        return;
    }
    cancelPendingStop();
    // With the link down nothing is sent, and the failure is reported at once rather than lost.
    if (!m_motor.isConnected()) {
        reportStopNotSent(QStringLiteral("the link is down"));
        return;
    }
    // A link that died without being noticed yet swallows the command: its missing answer is
    // the only sign. A USB answer may come more than once; the user hears of it once.
    std::weak_ptr<bool> alive = m_alive;
    auto told = std::make_shared<bool>(false);
    m_motor.stopMotor([this, alive, told](bool answered) {
        if (answered || alive.expired() || *told)
            return;
        *told = true;
        reportStopNotSent(QStringLiteral("the motor did not answer"));
    });
}

void DriveControl::sendPendingStopNow()
{
    // Unlike flushPendingStop, the due time is ignored, the synchronous stop is used, and the
    // outcome goes only to the log.
    if (!hasPendingStop())
        return;
    cancelPendingStop();
    if (!m_motor.isConnected()) {
        DebugLogger::w(QStringLiteral("The window closes with a STOP pending and no link: stop command not sent"));
        return;
    }
    DebugLogger::i(QStringLiteral("The window closes with a STOP pending: stop command sent at once"));
    m_motor.stopMotorNow();
}

void DriveControl::reportStopNotSent(const QString &why)
{
    // The localised text goes both to the log, with the reason appended, and to an alarm toast.
    const QString text = m_ui.toLocal(stopNotSentText());
    DebugLogger::w(text + QStringLiteral(" (") + why + QLatin1Char(')'));
    m_sink.showAlarmToast(text);
}

void DriveControl::indicatorTap()
{
    // Idle starts the motor, Running stops it at once without ramps, Fault acknowledges the fault,
    // and any other state does nothing.
    switch (m_values.shownState) {
    case motor_state::Idle:
        cancelPendingStop();
        m_motor.startMotor();
        break;
    case motor_state::Running:
        cancelPendingTarget();
        cancelPendingStop(); // the stop goes out now
        // An empty callback: unlike flushPendingStop, no missing answer is reported here.
        m_motor.stopMotor({});
        break;
    case motor_state::Fault:
    case 11:
        m_motor.ackFaultOver();
        break;
    default:
        break;
    }
}

bool DriveControl::switchMode(int n)
{
    // A value outside 0..3 or the mode already shown returns false with nothing sent.
    if (n < 0 || n > 3 || n == m_values.mode)
        return false;
    cancelPendingTarget();
    // Commands go out only while running or over USB; otherwise only the shown mode changes.
    if (m_values.running || m_motor.usbMode()) {
        // The target of the mode being left is ramped to zero: speed for mode 0, torque for mode
        // 1; the position modes get no ramp.
        if (m_values.mode == 0)
            m_motor.execSpeedRamp(0, kStopRampMs);
        else if (m_values.mode == 1)
            m_motor.execTorqueRamp(0, kStopRampMs);
        const ModeCodes codes = modeCodes(n);
        m_motor.setControlMode(codes.controlMode);
        m_motor.setInputMode(codes.inputMode);
        // Read back so m_values' codes follow what the driver confirms.
        readModesBack();
    }
    m_values.mode = n;
    m_sink.modeChanged(n);
    if (m_onModeSet)
        m_onModeSet();
    m_sink.showToast(MotorToastKind::Info, m_ui.toLocal(modeName(n)), true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Link events

void DriveControl::readModesBack()
{
    std::weak_ptr<bool> alive = m_alive;
    m_motor.getControlMode([this, alive](int mode) {
        // An answer of zero or below is not stored, so m_values keeps its previous code.
        if (alive.expired() || mode <= 0)
            return;
        m_values.controlMode = mode;
        m_sink.rebuild();
    });
    m_motor.getInputMode([this, alive](int mode) {
        if (alive.expired() || mode <= 0)
            return;
        m_values.inputMode = mode;
        m_sink.rebuild();
    });
}

void DriveControl::onConnected()
{
    // The read waits kConnectReadDelayMs; onDisconnected stops this timer so no read is sent after
    // the link drops.
    if (m_motor.usbMode())
        m_connectReadTimer.start();
}

void DriveControl::onRunningChanged(bool running)
{
    if (running)
        return;
    cancelPendingTarget();
    // The motor stopped by itself, by a fault or by another host: the stop has nothing left to
    // do, and sent later it would stop a motor started again.
    cancelPendingStop();
}

void DriveControl::onDisconnected()
{
    cancelPendingTarget();
    m_connectReadTimer.stop();
    if (hasPendingStop()) {
        cancelPendingStop();
        reportStopNotSent(QStringLiteral("the link dropped before it went out"));
    }
}

} // namespace rv

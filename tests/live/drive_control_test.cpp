// What the home page's controls send to the motor, with a clock the test moves and a drive that
// records the commands.
#include "live/drive_control.h"
#include "live/live_test_support.h"

#include "common/clock.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <functional>

namespace rv::test {
namespace {

// Members are initialised in declaration order, so the clock, recording drive, values and sink all
// exist before the DriveControl that takes references to them; keep drive declared last.
class DriveTest : public ::testing::Test
{
protected:
    DriveTest() : drive(motor, values, sink, clock, DwLocalizations(false)) {}

    // QStringList::filter keeps every recorded command containing "Ramp", so speed and torque
    // ramps both count, while stop, start and mode commands are left out.
    QStringList ramps() const
    {
        return motor.commands.filter(QStringLiteral("Ramp"));
    }

    ManualClock clock;
    RecordingDrive motor;
    LiveValues values;
    RecordingSink sink;
    DriveControl drive;
};

// Worked timeline with the speed interval of 100 ms: 10 at t=0 is held, 20 at t=100 goes out, 30
// and 40 at t=130 and t=160 are held, and 40 goes out at t=200, one interval after the last ramp
// sent.
TEST_F(DriveTest, aDragSendsAtMostOneRampPerIntervalAndItsLastTargetAfterwards)
{
    // Timed from creation: the first target within the interval waits too.
    drive.speedTarget(10);
    EXPECT_TRUE(ramps().isEmpty());
    clock.advanceMs(100);
    drive.speedTarget(20);
    EXPECT_EQ(ramps(), QStringList{QStringLiteral("execSpeedRamp 20 100")});
    clock.advanceMs(30);
    drive.speedTarget(30);
    clock.advanceMs(30);
    drive.speedTarget(40);
    EXPECT_EQ(ramps().size(), 1);
    // Each target updates the shown reference at once, even while its ramp is held back.
    EXPECT_DOUBLE_EQ(values.lastSpeedRef, 40);
    EXPECT_TRUE(drive.hasPendingTarget());
    // At t=160 only 60 ms have passed since the ramp at t=100, so a flush must leave the held
    // target alone.
    drive.flushPendingTarget(); // the timer may fire early against this clock: nothing yet
    EXPECT_EQ(ramps().size(), 1);
    // Brings the clock to t=200, exactly one interval after the ramp at t=100.
    clock.advanceMs(40);
    drive.flushPendingTarget();
    EXPECT_EQ(ramps(), (QStringList{QStringLiteral("execSpeedRamp 20 100"), QStringLiteral("execSpeedRamp 40 100")}));
    EXPECT_FALSE(drive.hasPendingTarget());
    // With nothing held, a further flush sends nothing again.
    drive.flushPendingTarget();
    EXPECT_EQ(ramps().size(), 2);

    // Torque has its own interval and duration.
    values.torqueRampMs = 250;
    drive.torqueTarget(1.5);
    clock.advanceMs(250);
    drive.torqueTarget(2.5);
    EXPECT_EQ(ramps().filter(QStringLiteral("Torque")), QStringList{QStringLiteral("execTorqueRamp 2.5 250")});
}

// Only the clock differs from the fixture: the held target must leave through DriveControl's own
// timer, not through a flushPendingTarget call from the test.
TEST_F(DriveTest, thePendingTargetIsSentByItsTimerInRealTime)
{
    SystemClock real;
    DriveControl live(motor, values, sink, real, DwLocalizations(false));
    live.speedTarget(10);
    // The first target falls within the interval counted from creation and is held; the second
    // replaces it, so only 11 should reach the motor.
    live.speedTarget(11);
    ASSERT_TRUE(live.hasPendingTarget());
    EXPECT_TRUE(waitUntil([&] { return !live.hasPendingTarget(); }));
    EXPECT_EQ(ramps().last(), QStringLiteral("execSpeedRamp 11 100"));
}

TEST_F(DriveTest, thePendingTargetNeverReachesTheMotorAfterAStop)
{
    // Each entry first sets the LiveValues its stop path reads, then triggers that path;
    // shownState 6 is the state the label calls RUN.
    const std::pair<const char *, std::function<void(DriveControl &, LiveValues &)>> stops[] = {
        {"STOP button", [](DriveControl &d, LiveValues &v) { v.running = true; d.startStop(); }},
        {"indicator tap in RUN", [](DriveControl &d, LiveValues &v) { v.shownState = 6; d.indicatorTap(); }},
        {"mode switch", [](DriveControl &d, LiveValues &) { d.switchMode(2); }},
        {"running ended", [](DriveControl &d, LiveValues &) { d.onRunningChanged(false); }},
        {"disconnect", [](DriveControl &d, LiveValues &) { d.onDisconnected(); }},
    };
    // Every case builds its own clock, drive, values and sink so that commands from one stop
    // cannot leak into the next.
    for (const auto &[name, stop] : stops) {
        ManualClock c;
        RecordingDrive m;
        LiveValues v;
        RecordingSink s;
        DriveControl d(m, v, s, c, DwLocalizations(false));
        d.speedTarget(300);
        ASSERT_TRUE(d.hasPendingTarget()) << name;
        stop(d, v);
        EXPECT_FALSE(d.hasPendingTarget()) << name;
        // A whole second later, well past any interval, a flush still must not send the target
        // held before the stop.
        c.advanceMs(1000);
        d.flushPendingTarget();
        EXPECT_FALSE(m.commands.contains(QStringLiteral("execSpeedRamp 300 100"))) << name;
    }
}

// Cases trace the threshold: 0.005 for both references sends no ramp, and any reference above it
// in either sign ramps that axis to 0 over 800 ms.
TEST_F(DriveTest, stopRampsOnlyTargetsAboveTheThresholdAndStopsLater)
{
    struct Case
    {
        double speed, torque;
        QStringList ramps;
    };
    const Case cases[] = {
        {0.005, 0.005, {}},
        {-300, 0, {QStringLiteral("execSpeedRamp 0 800")}},
        {0, 2, {QStringLiteral("execTorqueRamp 0 800")}},
        {10, -2, {QStringLiteral("execSpeedRamp 0 800"), QStringLiteral("execTorqueRamp 0 800")}},
    };
    for (const Case &c : cases) {
        ManualClock t;
        RecordingDrive m;
        LiveValues v;
        v.running = true;
        v.lastSpeedRef = c.speed;
        v.lastTorqueRef = c.torque;
        DriveControl d(m, v, sink, t, DwLocalizations(false));
        d.startStop();
        // Equality with the ramps alone shows the first press sends no stopMotor yet.
        EXPECT_EQ(m.commands, c.ramps);
        t.advanceMs(500);
        // The second press at t=500 does not restart the countdown: stopMotor is still due 800 ms
        // after the first press.
        d.startStop(); // pressed again: the stop keeps its time
        t.advanceMs(299);
        // At t=799 the stop is one millisecond short of its time.
        d.flushPendingStop();
        EXPECT_FALSE(m.commands.contains(QStringLiteral("stopMotor")));
        t.advanceMs(1);
        d.flushPendingStop();
        // Flushing twice at t=800 must still yield exactly one stopMotor.
        d.flushPendingStop();
        EXPECT_EQ(m.commands.count(QStringLiteral("stopMotor")), 1);
        EXPECT_FALSE(d.hasPendingStop());
    }
}

TEST_F(DriveTest, thePendingStopIsSentByItsTimerInRealTime)
{
    SystemClock real;
    values.running = true;
    DriveControl live(motor, values, sink, real, DwLocalizations(false));
    live.startStop();
    // A real clock runs the 800 ms stop delay here, so the wait allows up to five seconds.
    EXPECT_TRUE(waitUntil([&] { return motor.commands.contains(QStringLiteral("stopMotor")); }, 5000));
    EXPECT_FALSE(live.hasPendingStop());
}

// The stop belongs to the STOP that armed it: whatever ends its reason takes it away, so it can
// never stop a motor started again in the meantime.
TEST_F(DriveTest, aPendingStopIsCancelledByStartAndByTheMotorLeavingTheRunningState)
{
    const std::pair<const char *, std::function<void(DriveControl &, LiveValues &)>> cases[] = {
        {"running ended, then START",
         [](DriveControl &d, LiveValues &v) {
             v.running = false;
             d.onRunningChanged(false);
             d.startStop();
         }},
        {"START while the state already left RUN",
         [](DriveControl &d, LiveValues &v) {
             v.running = false;
             d.startStop();
         }},
        {"indicator tap in IDLE", [](DriveControl &d, LiveValues &v) { v.shownState = 0; d.indicatorTap(); }},
        {"indicator tap in RUN stops at once", [](DriveControl &d, LiveValues &v) { v.shownState = 6; d.indicatorTap(); }},
    };
    for (const auto &[name, act] : cases) {
        ManualClock t;
        RecordingDrive m;
        LiveValues v;
        RecordingSink s;
        v.running = true;
        DriveControl d(m, v, s, t, DwLocalizations(false));
        // The stop is armed at t=0; after 300 ms it is still pending when each act runs.
        d.startStop();
        ASSERT_TRUE(d.hasPendingStop()) << name;
        t.advanceMs(300);
        act(d, v);
        EXPECT_FALSE(d.hasPendingStop()) << name;
        // Snapshot of everything the act itself sent; the later flush must add nothing to it.
        const QStringList sentByTheAct = m.commands;
        t.advanceMs(1000);
        d.flushPendingStop();
        EXPECT_EQ(m.commands, sentByTheAct) << name;
        // Only the RUN indicator tap may send one stopMotor of its own; the cancelled stop must
        // never add a second.
        EXPECT_LE(m.commands.count(QStringLiteral("stopMotor")), 1) << name;
        EXPECT_TRUE(s.toasts.empty()) << name;
    }
}

TEST_F(DriveTest, aPendingStopThatCannotBeSentIsLoggedAndShown)
{
    // beforeItsTime runs before the 800 ms pass, afterItsTime plays the motor's answer after the
    // flush; toasts is both the expected toast count and the expected number of "STOP not sent"
    // warnings.
    struct Case
    {
        const char *name;
        std::function<void(DriveControl &, RecordingDrive &)> beforeItsTime;
        std::function<void(RecordingDrive &)> afterItsTime;
        bool sent;
        int toasts;
    };
    const Case cases[] = {
        {"disconnect reported",
         [](DriveControl &d, RecordingDrive &m) {
             m.connected = false;
             d.onDisconnected();
         },
         {}, false, 1},
        {"link gone when its time comes", [](DriveControl &, RecordingDrive &m) { m.connected = false; }, {}, false, 1},
        {"sent into a link that died unnoticed", {},
         [](RecordingDrive &m) {
             m.stopAnswered(false);
             // Two failed answers must still give one toast and one log line.
             m.stopAnswered(false); // a USB handler may run twice
         },
         true, 1},
        {"answered", {}, [](RecordingDrive &m) { m.stopAnswered(true); }, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Captures warnings and above, so the failure line can be counted.
        LogCapture log(LogLevel::Warning);
        ManualClock t;
        RecordingDrive m;
        LiveValues v;
        RecordingSink s;
        v.running = true;
        DriveControl d(m, v, s, t, DwLocalizations(false));
        d.startStop();
        if (c.beforeItsTime)
            c.beforeItsTime(d, m);
        // 800 ms is exactly the stop delay, so the flush reaches the stop's time.
        t.advanceMs(800);
        d.flushPendingStop();
        EXPECT_FALSE(d.hasPendingStop());
        EXPECT_EQ(m.commands.contains(QStringLiteral("stopMotor")), c.sent);
        if (c.afterItsTime)
            c.afterItsTime(m);
        ASSERT_EQ(s.toasts.size(), static_cast<std::size_t>(c.toasts));
        EXPECT_EQ(log.matching(QStringLiteral("STOP not sent")).size(), c.toasts);
        if (c.toasts) {
            EXPECT_EQ(s.toasts[0].text, QStringLiteral("STOP not sent — the motor may still be running"));
            EXPECT_EQ(s.toasts[0].kind, MotorToastKind::Error);
        }
    }
}

TEST_F(DriveTest, aClosingPageSendsAPendingStopAtOnce)
{
    values.running = true;
    // With no stop pending the call is a no-op.
    drive.sendPendingStopNow(); // nothing pending: nothing sent
    EXPECT_TRUE(motor.commands.isEmpty());
    drive.startStop();
    // The pending stop leaves as stopMotorNow and is cleared, so the flush after a second must not
    // send a plain stopMotor as well.
    drive.sendPendingStopNow();
    EXPECT_EQ(motor.commands, QStringList{QStringLiteral("stopMotorNow")});
    EXPECT_FALSE(drive.hasPendingStop());
    clock.advanceMs(1000);
    drive.flushPendingStop();
    EXPECT_EQ(motor.commands, QStringList{QStringLiteral("stopMotorNow")});
}

TEST_F(DriveTest, startAsksForCalibrationOverUsbWhenTheMotorIsNotCalibrated)
{
    // With the fixture's defaults the start goes out directly, with no calibration check.
    drive.startStop();
    EXPECT_EQ(motor.commands, QStringList{QStringLiteral("startMotor")});

    motor.commands.clear();
    motor.usb = true;
    motor.calibrated = false;
    drive.startStop();
    // Over USB with an uncalibrated motor the start becomes a calibration query followed by a
    // question to the user.
    EXPECT_EQ(motor.commands, QStringList{QStringLiteral("isMotorCalibrated")});
    ASSERT_EQ(sink.asks.size(), 1u);
    EXPECT_EQ(sink.asks[0].title, QStringLiteral("Motor not calibrated, calibrate it now?"));
    EXPECT_EQ(sink.asks[0].ok, QStringLiteral("OK"));
    EXPECT_EQ(sink.asks[0].cancel, QStringLiteral("CANCEL"));
    // Declining sends nothing beyond the query.
    sink.asks[0].answer(false);
    EXPECT_EQ(motor.commands, QStringList{QStringLiteral("isMotorCalibrated")});
    drive.startStop();
    // The second press adds a second question; accepting sends calibrateMotor and never
    // startMotor.
    sink.asks[1].answer(true);
    EXPECT_EQ(motor.commands.last(), QStringLiteral("calibrateMotor"));
    EXPECT_FALSE(motor.commands.contains(QStringLiteral("startMotor")));

    motor.commands.clear();
    motor.calibrated = true;
    drive.startStop();
    // Once calibrated, the query is followed by the start itself.
    EXPECT_EQ(motor.commands, (QStringList{QStringLiteral("isMotorCalibrated"), QStringLiteral("startMotor")}));
}

TEST_F(DriveTest, indicatorTapsActByTheShownState)
{
    // States 0 and 6 start and stop, 10 and 11 both acknowledge a fault, and 3 and 8 do nothing.
    const std::pair<int, QStringList> cases[] = {
        {0, {QStringLiteral("startMotor")}}, {6, {QStringLiteral("stopMotor")}}, {10, {QStringLiteral("ackFaultOver")}},
        {11, {QStringLiteral("ackFaultOver")}}, {3, {}}, {8, {}},
    };
    for (const auto &[state, expected] : cases) {
        motor.commands.clear();
        values.shownState = state;
        drive.indicatorTap();
        EXPECT_EQ(motor.commands, expected) << state;
    }
}

TEST_F(DriveTest, aModeSwitchWhileStoppedOverTheSerialLinkSendsNothing)
{
    int seriesRenamed = 0;
    drive.setOnModeSet([&] { ++seriesRenamed; });
    // Stopped and not on USB, the switch only updates the shown mode, calls the mode-set callback
    // once and shows a centred toast.
    EXPECT_TRUE(drive.switchMode(1));
    EXPECT_TRUE(motor.commands.isEmpty());
    EXPECT_EQ(values.mode, 1);
    EXPECT_EQ(seriesRenamed, 1);
    EXPECT_EQ(sink.callsStarting(QStringLiteral("mode")), QStringList{QStringLiteral("mode 1")});
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].text, QStringLiteral("Torque Mode"));
    EXPECT_TRUE(sink.toasts[0].centred);
    // Asking again for the mode already shown, or for mode 4, returns false and shows no toast.
    EXPECT_FALSE(drive.switchMode(1)); // the mode already shown
    EXPECT_FALSE(drive.switchMode(4));
    EXPECT_EQ(sink.toasts.size(), 1u);
}

TEST_F(DriveTest, aModeSwitchWhileRunningRampsToZeroSetsTheModesAndKeepsWhatTheDriverConfirms)
{
    values.running = true;
    motor.usb = true;
    motor.controlModeAnswer = 3;
    // An answer of 0 is not taken, so the input mode stays at 2 after the switch.
    motor.inputModeAnswer = 0; // not > 0: kept as it was
    drive.switchMode(2);
    // Order matters: ramp to zero first, then set both modes, then read both back.
    EXPECT_EQ(motor.commands, (QStringList{QStringLiteral("execSpeedRamp 0 800"), QStringLiteral("setControlMode 3"),
                                           QStringLiteral("setInputMode 3"), QStringLiteral("getControlMode"),
                                           QStringLiteral("getInputMode")}));
    EXPECT_EQ(values.controlMode, 3);
    EXPECT_EQ(values.inputMode, 2);

    motor.commands.clear();
    // The switch leaves mode 2, which the line calls position, so no zero ramp is sent and input
    // mode 9 is set.
    drive.switchMode(3); // from position: no ramp
    EXPECT_EQ(motor.commands.first(), QStringLiteral("setControlMode 3"));
    EXPECT_TRUE(motor.commands.contains(QStringLiteral("setInputMode 9")));
}

TEST_F(DriveTest, positionTargetsUseTheirRampsAndModes)
{
    motor.usb = true;
    values.controlMode = 3;
    values.inputMode = 3;
    // 90 degrees becomes 1.5708 rad with a 500 ms ramp; a drag to 180 sends 3.1416 with a zero
    // duration.
    drive.positionTarget(90);
    EXPECT_EQ(motor.commands, QStringList{QStringLiteral("execPositionRamp 1.5708 500")});
    EXPECT_NEAR(values.positionTarget, 1.5707963, 1e-6);
    motor.commands.clear();
    drive.positionDrag(180);
    EXPECT_EQ(motor.commands, QStringList{QStringLiteral("execPositionRamp 3.1416 0")});

    motor.commands.clear();
    motor.controlModeAnswer = 3;
    motor.inputModeAnswer = 9;
    // -90 degrees becomes -1.5708 rad; the MIT command is sent only after both modes are set and
    // read back, and the last argument becomes mitKd.
    drive.mitParameters(-90, 1, 2, 3, 4);
    EXPECT_EQ(motor.commands, (QStringList{QStringLiteral("setControlMode 3"), QStringLiteral("setInputMode 9"),
                                           QStringLiteral("getControlMode"), QStringLiteral("getInputMode"),
                                           QStringLiteral("execPositionMit -1.5708 1 2 3 4")}));
    EXPECT_EQ(values.inputMode, 9);
    EXPECT_DOUBLE_EQ(values.mitKd, 4);
    motor.commands.clear();
    // With the modes already confirmed as 3 and 9, a target sends only the ramp.
    drive.mitPositionTarget(0); // the modes are confirmed now: nothing set again
    EXPECT_EQ(motor.commands, QStringList{QStringLiteral("execPositionRamp 0.0000 0")});
}

TEST_F(DriveTest, aUsbConnectionReadsTheModesAfterADelay)
{
    motor.usb = true;
    motor.controlModeAnswer = 1;
    motor.inputModeAnswer = 1;
    drive.onConnected();
    // Over USB nothing is sent when the connection comes up; the modes are read later on a real
    // timer, so the test waits up to five seconds.
    EXPECT_TRUE(motor.commands.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return values.controlMode == 1 && values.inputMode == 1; }, 5000));
}

} // namespace
} // namespace rv::test

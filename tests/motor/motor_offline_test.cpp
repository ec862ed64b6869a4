// The Motor with no motor attached: what it starts with, what every operation does without a
// link, data-log packets before any configuration, and the firmware update's guard.
#include "motor/motor_harness.h"

#include "logging/datalog_codec.h"

#include <gtest/gtest.h>

#include <functional>

using rv::Motor;
using rv::MotorToastKind;
using rv::test::DebugLogLevel;
using rv::test::logContains;
using rv::test::logCount;
using rv::test::MotorHarness;
using rv::test::waitUntil;

// Stored preferences are written by name before the Motor is built, and the parameter set must
// show them over the defaults while every other id keeps its default. Checker ticks with no link
// must start no read and report nothing.
TEST(MotorOffline, startsWithStoredParametersOverDefaultsAndPollsNothing)
{
    // The first argument selects the language, with false meaning English, as in the language loop
    // further down. The lambda fills preferences by name, and the assertions below show that
    // GearRatio lands on id 17 and RS on id 128.
    MotorHarness h(false, [](rv::Preferences &prefs) {
        prefs.setString(QStringLiteral("GearRatio"), QStringLiteral("8"));
        prefs.setString(QStringLiteral("RS"), QStringLiteral("0.25"));
    });
    const Motor &m = *h.motor;

    // The set is keyed by numeric id, and id 0 comes first among its 104 entries.
    ASSERT_EQ(m.parameters().size(), 104u);
    EXPECT_EQ(m.parameters().keys().front(), 0);
    // The stored text decides the kind: "8" becomes an integer 8, while "0.25" becomes a real
    // 0.25.
    EXPECT_EQ(*m.parameters().get(17), rv::Number::integer(8));
    EXPECT_EQ(*m.parameters().get(128), rv::Number::real(0.25));
    // An id with no stored preference keeps its default; here id 30 holds the largest signed
    // 32-bit value.
    EXPECT_EQ(*m.parameters().get(30), rv::Number::integer(2147483647));
    EXPECT_EQ(*m.parameters().get(133), rv::Number::integer(10)); // not yet the real it becomes once read
    // Nothing has been read from a motor, so the retrieved set stays empty while the working set
    // is full.
    EXPECT_TRUE(m.retrievedParameters().empty());

    // The manufacture map starts with two entries, keyed 33 and 225 in that order, before anything
    // is asked of a motor.
    ASSERT_EQ(m.manufacture().size(), 2u);
    EXPECT_EQ(m.manufacture().keys(), (std::vector<int>{33, 225}));
    EXPECT_EQ(*m.manufacture().get(33), QStringLiteral("0.0"));
    EXPECT_EQ(*m.manufacture().get(225), QStringLiteral("Drellwyn"));

    // The runtime record starts with the same 19 registers as defaultRuntimeRecord, led by key 73.
    ASSERT_EQ(m.runtimeRegs().size(), 19u);
    EXPECT_EQ(m.runtimeRegs().keys().front(), 73);
    // Asking for 72 finds key 73 because the lookup adds the motor bit, so 72 and 73 reach one
    // entry. Asking for 80 leads to 81, which is not among the keys.
    EXPECT_EQ(*m.getRuntimeReg(72), rv::Number::integer(0));
    EXPECT_EQ(*m.getRuntimeReg(73), rv::Number::integer(0)); // the key itself works too
    EXPECT_FALSE(m.getRuntimeReg(80).has_value());

    // The status checker is active from construction even though the Motor is not ready; mark
    // starts at 1.
    EXPECT_FALSE(m.ready());
    EXPECT_TRUE(m.statusCheckerActive());
    EXPECT_EQ(m.mark(), 1);
    EXPECT_EQ(m.rate16(), 7);
    EXPECT_EQ(m.rate32(), 15);

    // A few checker ticks with nothing attached: no read is started and nothing is reported.
    DebugLogLevel level(rv::LogLevel::Debug);
    // Debug level was raised above, so a read started by a tick would have left its log record.
    for (int i = 0; i < 3; ++i)
        h.motor->statusCheckTick();
    EXPECT_FALSE(logContains(QStringLiteral("retrieveParameters()")));
    EXPECT_EQ(h.ui.count(MotorToastKind::Warning), 0);
    EXPECT_EQ(h.ui.count(MotorToastKind::Success), 0);
    EXPECT_TRUE(h.events.isEmpty());
}

// Each operation runs with no link, in both languages. The row's flag says whether exactly one
// "not connected" warning is expected or none at all.
TEST(MotorOffline, operationsThatNeedTheLinkReportNotConnectedAndTheOthersStaySilent)
{
    // One table row holds a name for the failure trace, the call to make on the Motor, and the
    // expected outcome.
    struct Op
    {
        const char *name;
        std::function<void(Motor &)> run;
        bool reportsNotConnected;
    };
    // Seventeen rows expect the warning; the runtime status read, the two mode setters and DFU
    // entry expect silence.
    const Op ops[] = {
        {"retrieveManufacture", [](Motor &m) { m.retrieveManufacture(); }, true},
        {"retrieveParameters", [](Motor &m) { m.retrieveParameters(); }, true},
        {"updateParameters", [](Motor &m) { m.updateParameters(); }, true},
        {"resetParameters", [](Motor &m) { m.resetParameters(); }, true},
        {"execSpeedRamp", [](Motor &m) { m.execSpeedRamp(100.0, 100); }, true},
        {"execTorqueRamp", [](Motor &m) { m.execTorqueRamp(1.0, 100); }, true},
        {"execPositionRamp", [](Motor &m) { m.execPositionRamp(1.0, 500); }, true},
        {"execPositionMit", [](Motor &m) { m.execPositionMit(1, 2, 3, 4, 5); }, true},
        {"startMotor", [](Motor &m) { m.startMotor(); }, true},
        {"stopMotor", [](Motor &m) { m.stopMotor(); }, true},
        {"ackFaultOver", [](Motor &m) { m.ackFaultOver(); }, true},
        {"setZero", [](Motor &m) { m.setZero(); }, true},
        {"calibrateMotor", [](Motor &m) { m.calibrateMotor(); }, true},
        {"resetFirstEncCalibration", [](Motor &m) { m.resetFirstEncCalibration(); }, true},
        {"resetSecondEncCalibration", [](Motor &m) { m.resetSecondEncCalibration(); }, true},
        {"resetPhaseOrderCalibration", [](Motor &m) { m.resetPhaseOrderCalibration(); }, true},
        {"configDataLog", [](Motor &m) { m.configDataLog(rv::fixedDataLogConfig()); }, true},
        {"retrieveRuntimeStatus", [](Motor &m) { m.retrieveRuntimeStatus(); }, false},
        {"setControlMode", [](Motor &m) { m.setControlMode(2); }, false},
        {"setInputMode", [](Motor &m) { m.setInputMode(1); }, false},
        {"enterDfuMode", [](Motor &m) { m.enterDfuMode(); }, false},
    };
    for (const bool chinese : {true, false}) {
        MotorHarness h(chinese);
        // h.tr gives the source text in the harness language, so one expected string serves both
        // runs.
        const QString notConnected = h.tr(QStringLiteral("电机未连接!"));
        for (const Op &op : ops) {
            SCOPED_TRACE(testing::Message() << op.name << (chinese ? " zh" : " en"));
            // Toasts are cleared before each operation so that each count belongs to that
            // operation alone.
            h.ui.toasts.clear();
            op.run(*h.motor);
            // Anything the operation posted for a later event-loop turn lands before the counts
            // are taken.
            rv::test::drainEvents();
            const int expected = op.reportsNotConnected ? 1 : 0;
            // The first count matches the exact text; the second proves no other warning came
            // alongside it.
            EXPECT_EQ(h.ui.count(MotorToastKind::Warning, notConnected), expected);
            EXPECT_EQ(h.ui.count(MotorToastKind::Warning), expected);
        }
        // Nothing was sent, so nothing changed: no calibration, no configuration, no state.
        EXPECT_FALSE(h.motor->calibrating());
        // configDataLog with no link stored no configuration.
        EXPECT_TRUE(h.motor->dataLogCfg().isEmpty());
        // After all operations, mark is still the 1 it started with.
        EXPECT_EQ(h.motor->mark(), 1);
        EXPECT_TRUE(h.events.isEmpty());
        EXPECT_TRUE(h.ui.dialogs.empty());
    }
}

// Each query answers through its callback, never inside the asking call. Without a link the
// answers are -1 for the modes, false for calibration and empty strings for the versions.
TEST(MotorOffline, queriesAnswerNeutralValuesOnALaterTurn)
{
    MotorHarness h(false);
    // Starting the modes at 0 tells "not answered yet" apart from the -1 answer.
    int controlMode = 0, inputMode = 0;
    std::optional<bool> calibrated;
    std::optional<QString> firmware, hardware;
    h.motor->getControlMode([&](int v) { controlMode = v; });
    h.motor->getInputMode([&](int v) { inputMode = v; });
    h.motor->isMotorCalibrated([&](bool v) { calibrated = v; });
    h.motor->getFirmwareVersion([&](const QString &v) { firmware = v; });
    h.motor->getHardwareVersion([&](const QString &v) { hardware = v; });
    // Never inside the call that asked.
    EXPECT_EQ(controlMode, 0);
    EXPECT_FALSE(calibrated.has_value());
    EXPECT_FALSE(firmware.has_value());

    // The hardware version was asked last; once it has answered, the earlier queries are expected
    // to have answered too.
    ASSERT_TRUE(waitUntil([&] { return hardware.has_value(); }));
    EXPECT_EQ(controlMode, -1);
    EXPECT_EQ(inputMode, -1);
    EXPECT_EQ(calibrated, false);
    EXPECT_EQ(firmware, QString());
    EXPECT_EQ(hardware, QString());
    // Unlike the operations above, a query without a link raises no warning.
    EXPECT_EQ(h.ui.count(MotorToastKind::Warning), 0);
}

// A packet with timestamp 7, id 1 and 260 zero bytes, arriving before any configDataLog, must
// reach no packet consumer and must be logged with its timestamp and length.
TEST(MotorOffline, dataLogPacketsBeforeAnyConfigurationAreDropped)
{
    for (const bool chinese : {true, false}) {
        MotorHarness h(chinese);
        // The log is cleared per language so that the match can only come from this packet.
        rv::test::freshLog();
        h.motor->_onDataLogPacket(7, 1, QByteArray(260, '\0'));
        EXPECT_TRUE(h.packets.empty());
        EXPECT_TRUE(logContains(h.tr(QStringLiteral("还没有配置DataLog, 丢弃log数据"))
                                + QStringLiteral(": timestamp: 7, dataLogLen: 260")));
    }
}

// The hex path names a file never created in the harness folder, and no link exists, so the update
// must fail.
TEST(MotorOffline, firmwareUpdateRunsOnceAtATimeWithTheStatusCheckerPaused)
{
    DebugLogLevel level(rv::LogLevel::Debug);
    MotorHarness h(false);
    const QString hex = h.dir.filePath(QStringLiteral("missing.hex"));

    h.motor->updateFirmware(hex);
    // The second press arrives while the first update runs; the single log record checked below
    // shows it started nothing.
    h.motor->updateFirmware(hex); // a second press while the first runs
    EXPECT_TRUE(h.motor->updatingFirmware());
    // The status checker is paused for as long as the update runs.
    EXPECT_FALSE(h.motor->statusCheckerActive());

    // Without a link the updater gives up; the checker runs again and a new update may start.
    ASSERT_TRUE(waitUntil([&] { return h.ui.count(MotorToastKind::Warning, QStringLiteral("update failed")) == 1; }));
    EXPECT_FALSE(h.motor->updatingFirmware());
    EXPECT_TRUE(h.motor->statusCheckerActive());
    EXPECT_EQ(logCount(QStringLiteral("updateFirmware()")), 1);
    EXPECT_EQ(h.ui.count(MotorToastKind::Success), 0);

    // Once the first update has failed, a new one can start, and it produces a second failure
    // warning.
    h.motor->updateFirmware(hex);
    ASSERT_TRUE(waitUntil([&] { return h.ui.count(MotorToastKind::Warning, QStringLiteral("update failed")) == 2; }));
    EXPECT_TRUE(h.motor->statusCheckerActive());
}

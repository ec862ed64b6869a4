// Commands against the simulated motor: the bytes the ramps and the data-log configuration put on
// the wire, the data-log stream that follows, the board's answers to start, stop, fault
// acknowledge, zero and the calibration resets, the calibration dialog, and a firmware update.
#include "motor/motor_harness.h"

#include "common/number.h"
#include "logging/datalog_codec.h"
#include "motor/parameter_catalogue.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <optional>
#include <functional>
#include <numbers>

using rv::Motor;
using rv::MotorToastKind;
using rv::test::DebugLogLevel;
using rv::test::logContains;
using rv::test::MotorHarness;
using rv::test::SimProcess;
using rv::test::TracedSim;
using rv::test::waitUntil;

namespace {

// Records whose whole text is `msg` (logContains would also find it inside longer lines).
int exactLogCount(const QString &msg)
{
    rv::test::drainEvents();
    int n = 0;
    for (const auto &r : rv::DebugLogger::logMsgs())
        n += r.msg == msg ? 1 : 0;
    return n;
}

} // namespace

TEST(MotorCommands, rampsAndTheDataLogConfigurationReachTheBoardAsRegisterBytes)
{
    MotorHarness h(false);
    TracedSim sim;
    ASSERT_TRUE(sim.start(h.simArguments()));
    ASSERT_TRUE(h.waitPolling());
    Motor &m = *h.motor;
    ASSERT_EQ(m.lastPositionRad(), 0.0); // the board powers up at position 0

    struct Ramp
    {
        std::function<void(Motor &)> run;
        QByteArray wire; // register id, length, block
        QString result;
    };
    const double torque = 6 * 0.091 * 165; // 165 A at the motor: full scale of the current register
    const Ramp ramps[] = {
        {[](Motor &m) { m.execSpeedRamp(100.0, 100); }, "a9 01 06 00 58 02 00 00 64 00",
         QStringLiteral("execSpeedRamp(speedInRpm: 100.0, durationInMs: 100) returned 0")},
        {[&](Motor &m) { m.execTorqueRamp(torque, 100); }, "e9 01 06 00 00 80 00 00 64 00",
         QStringLiteral("execTorqueRamp(torqueInNm: ") + rv::realToText(torque)
             + QStringLiteral(", durationInMs: 100) returned 0")},
        // π in the revolution the motor is in (the first): π × 6 × 65536 / 2π = 196608 counts.
        {[](Motor &m) { m.execPositionRamp(std::numbers::pi, 500); }, "a9 03 08 00 00 00 03 00 f4 01 00 00",
         QStringLiteral("execPositionRamp(positionInRad: 3.141592653589793, durationInMs: 500) returned 0")},
    };
    for (const Ramp &r : ramps) {
        SCOPED_TRACE(r.wire.toStdString());
        r.run(m);
        EXPECT_TRUE(waitUntil([&] { return sim.received(r.wire); }));
        EXPECT_TRUE(waitUntil([&] { return logContains(r.result); }));
    }
    m.setZero();
    EXPECT_TRUE(waitUntil([&] { return logContains(QStringLiteral("setZero() returned 0")); }));

    // The nine fixed signals: 25 bytes, the eight 16-bit ids, Position, then the mark.
    m.configDataLog(rv::fixedDataLogConfig());
    EXPECT_TRUE(waitUntil([&] {
        return sim.received("29 05 19 00 fe 07 07 08 0f 01 d1 07 11 08 d1 08 51 09 11 09 91 09 d1 0a 11 0b 59 0a 01");
    }));
    EXPECT_TRUE(waitUntil([&] {
        return logContains(
            QStringLiteral("configDataLog(dataLogCfg: [2000, 2064, 2256, 2384, 2320, 2448, 2768, 2832, 2648])=0"));
    }));
    EXPECT_EQ(m.dataLogCfg(), rv::fixedDataLogConfig());
    EXPECT_EQ(m.ids16Bytes().toHex(' '), QByteArray("d1 07 11 08 d1 08 51 09 11 09 91 09 d1 0a 11 0b"));
    EXPECT_EQ(m.ids32Bytes().toHex(' '), QByteArray("59 0a"));
    EXPECT_EQ(m.mark(), 2);
    EXPECT_TRUE(m.ready());
    EXPECT_EQ(h.ui.count(MotorToastKind::Warning), 0);

    // The board streams sixteen samples a packet, the Position in the last one.
    ASSERT_TRUE(waitUntil([&] { return h.packets.size() >= 3; }));
    for (const auto &samples : h.packets) {
        ASSERT_EQ(samples.size(), 16u);
        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(samples[i].size(), i == 15 ? 9u : 8u) << "sample " << i;
    }

    // A packet cut short inside a sample is dropped whole, with the reason.
    rv::test::freshLog();
    const auto before = h.packets.size();
    m._onDataLogPacket(1, 1, QByteArray(16 * 16 + 3, '\0'));
    EXPECT_EQ(h.packets.size(), before);
    EXPECT_TRUE(logContains(QStringLiteral("Error encountered while parsing datalog data, error: ")));
}

TEST(MotorCommands, targetsTheLinkCannotCarryAreRefusedAndNothingIsSent)
{
    DebugLogLevel level(rv::LogLevel::Debug);
    MotorHarness h(false);
    TracedSim sim;
    ASSERT_TRUE(sim.start(h.simArguments()));
    ASSERT_TRUE(h.waitPolling());
    Motor &m = *h.motor;
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char *name;
        std::function<void(Motor &)> run;
    } refused[] = {
        {"execSpeedRamp", [&](Motor &m) { m.execSpeedRamp(inf, 100); }},
        {"execSpeedRamp", [](Motor &m) { m.execSpeedRamp(1e12, 100); }},
        {"execTorqueRamp", [](Motor &m) { m.execTorqueRamp(std::nan(""), 100); }},
        {"execTorqueRamp", [](Motor &m) { m.execTorqueRamp(1e9, 100); }},
        {"execPositionRamp", [](Motor &m) { m.execPositionRamp(1e300, 100); }},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        rv::test::freshLog();
        std::optional<std::optional<int>> outcome;
        m.setCommandObserver([&](const QString &name, std::optional<int> status) {
            if (name == QLatin1String(c.name))
                outcome = status;
        });
        const int warnings = h.ui.count(MotorToastKind::Warning, QStringLiteral("Invalid target value!"));
        c.run(m);
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, std::optional<int>(rv::motor_error::InvalidTarget));
        EXPECT_EQ(h.ui.count(MotorToastKind::Warning, QStringLiteral("Invalid target value!")), warnings + 1);
        EXPECT_TRUE(logContains(QStringLiteral(" refused: the target is not a finite value")));
        EXPECT_FALSE(logContains(QStringLiteral("cmdSetDataElements(")));
    }
    m.setCommandObserver({});

    // A TorqueConstant of 0 falls back to 0.091: 165 A at the motor stays full scale, not more.
    m.parameters().insert(rv::param::TorqueConstant, rv::Number::integer(0));
    m.execTorqueRamp(6 * 0.091 * 165, 100);
    EXPECT_TRUE(waitUntil([&] { return sim.received("e9 01 06 00 00 80 00 00 64 00"); }));
}

TEST(MotorCommands, theBoardsAnswersToDriveAndMaintenanceCommandsAreReported)
{
    MotorHarness h(true);
    SimProcess sim;
    // The drive powers up faulted (over-current): it refuses to start until acknowledged.
    ASSERT_TRUE(sim.start(h.simArguments({QStringLiteral("--fault"), QStringLiteral("0x40")})));
    ASSERT_TRUE(h.waitPolling());
    Motor &m = *h.motor;
    EXPECT_EQ(m.getRuntimeReg(72)->toDouble(), 10);

    struct Step
    {
        const char *name;
        std::function<void(Motor &)> run;
        const char *result; // the info line of the answer
    };
    const Step steps[] = {
        {"start refused", [](Motor &m) { m.startMotor(); }, "startMotor()=1"},
        {"ack", [](Motor &m) { m.ackFaultOver(); }, "ackFaultOver()=0"},
        {"ramp", [](Motor &m) { m.execSpeedRamp(100.0, 100); },
         "execSpeedRamp(speedInRpm: 100.0, durationInMs: 100)返回值=0"},
        {"start", [](Motor &m) { m.startMotor(); }, "startMotor()=0"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.run(m);
        EXPECT_TRUE(waitUntil([&] { return logContains(QString::fromUtf8(s.result)); }));
    }
    EXPECT_EQ(h.ui.count(MotorToastKind::Warning, QStringLiteral("指令执行失败!")), 1);

    // Running, the motor follows the ramp; 100 rpm at the output went out as 600 at the motor,
    // and comes back through the speed registers as 100 again.
    ASSERT_TRUE(waitUntil([&] {
        const auto ref = m.getRuntimeReg(152);
        const auto speed = m.getRuntimeReg(88);
        return m.getRuntimeReg(72)->toDouble() == 6 && ref && std::abs(ref->toDouble() - 100) < 0.5 && speed
               && std::abs(speed->toDouble() - 100) < 5;
    }));

    const Step more[] = {
        {"stop", [](Motor &m) { m.stopMotor(); }, "stopMotor()=0"},
        {"zero", [](Motor &m) { m.setZero(); }, "setZero()返回值=0"},
        {"first encoder", [](Motor &m) { m.resetFirstEncCalibration(); }, "resetFirstEncCalibration()=0, res: [0]"},
        {"second encoder", [](Motor &m) { m.resetSecondEncCalibration(); }, "resetSecondEncCalibration()=0, res: [0]"},
    };
    for (const Step &s : more) {
        SCOPED_TRACE(s.name);
        s.run(m);
        EXPECT_TRUE(waitUntil([&] { return logContains(QString::fromUtf8(s.result)); }));
    }
    ASSERT_TRUE(waitUntil([&] { return m.getRuntimeReg(72)->toDouble() == 0; }));
    EXPECT_EQ(h.ui.count(MotorToastKind::Warning), 1);
}

TEST(MotorCommands, calibrationPausesPollingUntilTheDialogGoesAway)
{
    DebugLogLevel level(rv::LogLevel::Debug);
    MotorHarness h(true);
    SimProcess sim;
    ASSERT_TRUE(sim.start(h.simArguments()));
    ASSERT_TRUE(h.waitPolling());
    Motor &m = *h.motor;
    const QString pollLine = QStringLiteral("retrieveRuntimeStatus()");

    using Close = std::function<void(const rv::CalibrationDialogRequest &)>;
    const std::pair<const char *, Close> closings[] = {
        {"stopped", [](const rv::CalibrationDialogRequest &d) { d.onStopped(); }},
        {"cancelled", [](const rv::CalibrationDialogRequest &d) { d.onCancelled(); }},
        {"dismissed", [](const rv::CalibrationDialogRequest &d) { d.onDismissed(); }},
    };
    for (const auto &[name, close] : closings) {
        SCOPED_TRACE(name);
        const auto runtimeCalls = h.runtimeCalls.size();
        m.calibrateMotor();
        EXPECT_TRUE(m.calibrating());
        // CALIB shows at once.
        ASSERT_EQ(h.runtimeCalls.size(), runtimeCalls + 1);
        EXPECT_EQ(h.runtimeCalls.back().state, 2);

        ASSERT_FALSE(h.ui.dialogs.empty());
        const rv::CalibrationDialogRequest dialog = h.ui.dialogs.back();
        EXPECT_EQ(dialog.title, QStringLiteral("电机正在校准..."));
        EXPECT_EQ(dialog.stoppedLabel, QStringLiteral("已停止"));
        EXPECT_EQ(dialog.cancelLabel, QStringLiteral("取消"));
        EXPECT_TRUE(dialog.content.startsWith(QStringLiteral("电机在“嘀”声后开始转动")));

        rv::test::freshLog();
        m.statusCheckTick();
        EXPECT_EQ(exactLogCount(pollLine), 0);

        close(dialog);
        EXPECT_FALSE(m.calibrating());
        m.statusCheckTick();
        EXPECT_GE(exactLogCount(pollLine), 1); // the timer may have ticked too
    }
    EXPECT_EQ(h.ui.dialogs.size(), 3u);
}

namespace {

// An Intel HEX file of `image` at `base`: an extended linear address record, 16-byte data
// records, the end-of-file record.
QByteArray intelHex(const QByteArray &image, quint32 base)
{
    const auto record = [](int type, quint16 address, const QByteArray &data) {
        QByteArray bytes;
        bytes.append(static_cast<char>(data.size()));
        bytes.append(static_cast<char>(address >> 8));
        bytes.append(static_cast<char>(address & 0xFF));
        bytes.append(static_cast<char>(type));
        bytes.append(data);
        quint8 sum = 0;
        for (const char b : bytes)
            sum += static_cast<quint8>(b);
        bytes.append(static_cast<char>(-sum & 0xFF));
        return ':' + bytes.toHex().toUpper() + "\r\n";
    };
    QByteArray upper;
    upper.append(static_cast<char>(base >> 24));
    upper.append(static_cast<char>((base >> 16) & 0xFF));
    QByteArray out = record(4, 0, upper);
    for (qsizetype offset = 0; offset < image.size(); offset += 16)
        out += record(0, static_cast<quint16>((base & 0xFFFF) + offset), image.mid(offset, 16));
    return out + record(1, 0, {});
}

} // namespace

TEST(MotorCommands, aFirmwareUpdateReachesTheBoardsFlashAndPollingResumes)
{
    QTemporaryDir dir;
    const QString flash = dir.filePath(QStringLiteral("flash.bin"));
    MotorHarness h(false);
    SimProcess sim;
    ASSERT_TRUE(sim.start(h.simArguments({QStringLiteral("--flash-file"), flash})));
    ASSERT_TRUE(h.waitPolling());

    QByteArray image;
    for (int i = 0; i < 600; ++i) // three blocks, the last one short
        image.append(static_cast<char>((i * 7 + 3) & 0xFF));
    const QString hex = dir.filePath(QStringLiteral("update.hex"));
    {
        QFile file(hex);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(intelHex(image, 0x08000000));
    }

    h.motor->updateFirmware(hex);
    EXPECT_TRUE(h.motor->updatingFirmware());
    EXPECT_FALSE(h.motor->statusCheckerActive());
    ASSERT_TRUE(waitUntil([&] { return h.ui.count(MotorToastKind::Success, QStringLiteral("update success")) == 1; },
                          30000));
    EXPECT_FALSE(h.motor->updatingFirmware());
    EXPECT_TRUE(h.motor->statusCheckerActive());
    EXPECT_EQ(h.ui.count(MotorToastKind::Info, QStringLiteral("Connecting to the board...")), 1);
    // One page has no erase share, so the last block already shows 100, and the end does again.
    EXPECT_EQ(h.ui.count(MotorToastKind::Short, QStringLiteral("update finished: 100.00%")), 2);
    EXPECT_EQ(h.ui.count(MotorToastKind::Short), 5); // the erase share (0), three blocks, the end
    EXPECT_EQ(h.ui.count(MotorToastKind::Warning, QStringLiteral("update failed")), 0);

    QFile written(flash);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.read(image.size()), image);

    // The board runs its firmware again and the status checker picks it up.
    const int runtime = h.count(QStringLiteral("runtime"));
    EXPECT_TRUE(waitUntil([&] { return h.count(QStringLiteral("runtime")) > runtime + 2; }, 20000));
}

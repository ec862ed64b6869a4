// The Motor against the simulated motor over the UDP bridge: connection, the parameter read,
// runtime polling, loss and reconnection, and motor errors in the parameter read.
#include "motor/motor_harness.h"

#include "motor/parameter_catalogue.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

using rv::MotorToastKind;
using rv::Number;
using rv::test::MotorHarness;
using rv::test::SimProcess;
using rv::test::waitUntil;

namespace {

// What a 32-bit float slot of the board holds for a catalogue default, widened as the host reads it.
Number widenedFloat(double value)
{
    return Number::real(static_cast<double>(static_cast<float>(value)));
}

} // namespace

TEST(MotorLink, connectsReadsTheParameterSetAndPollsTheRuntimeRegisters)
{
    MotorHarness h(true);
    SimProcess sim;
    ASSERT_TRUE(sim.start(h.simArguments()));
    ASSERT_TRUE(h.waitPolling());
    const rv::Motor &m = *h.motor;

    // One success toast per connection, and the news in order: connected, parameters, runtime.
    EXPECT_EQ(h.ui.count(MotorToastKind::Success, QStringLiteral("电机连接成功! 正在获取电机参数...")), 1);
    EXPECT_EQ(h.count(QStringLiteral("connected")), 1);
    const qsizetype params = h.events.indexOf(QStringLiteral("parameters"));
    ASSERT_GE(params, 0);
    EXPECT_LT(h.events.indexOf(QStringLiteral("connected")), params);
    EXPECT_LT(params, h.events.indexOf(QStringLiteral("runtime")));
    EXPECT_EQ(h.ui.count(MotorToastKind::Warning), 0);

    // The board's own values arrive as they are; reals as their 32-bit floats widened.
    for (const auto &p : rv::parameterCatalogue()) {
        if (p.id >= 256)
            continue;
        SCOPED_TRACE(p.name);
        const Number expected = p.id < 128 ? p.defaultValue.toNumber() : widenedFloat(p.defaultValue.value);
        EXPECT_EQ(*m.parameters().get(p.id), expected);
        EXPECT_EQ(*m.retrievedParameters().get(p.id), expected);
    }
    // Ids of 256 and above travel as their low byte, so they read whatever the board keeps in that
    // slot, taken as a float: 387 is slot 131 (TorqueConstant), 256 is slot 0 (PolePairNum 21 as bits).
    EXPECT_EQ(*m.parameters().get(387), widenedFloat(0.091));
    EXPECT_EQ(*m.parameters().get(256), Number::real(static_cast<double>(std::bit_cast<float>(std::uint32_t{21}))));
    EXPECT_EQ(m.parameters().size(), 104u);
    EXPECT_EQ(m.retrievedParameters(), m.parameters());

    // The preferences hold the read values under the catalogue's keys, in their text form.
    const auto stored = [&](const char *key) { return h.prefs.getString(QString::fromLatin1(key)); };
    EXPECT_EQ(stored("PolePairNum"), QStringLiteral("21"));
    EXPECT_EQ(stored("SecondEncDiff"), QStringLiteral("2147483647"));
    EXPECT_EQ(stored("NULLDATAID"), QStringLiteral("1"));
    EXPECT_EQ(stored("TorqueConstant"), QStringLiteral("0.09099999815225601"));
    EXPECT_EQ(stored("AmplificationGain"), QStringLiteral("10.0"));
    EXPECT_EQ(stored("TrajectoryAlgorithm"), QStringLiteral("768"));
    EXPECT_EQ(stored("BrakeResistance"), m.parameters().get(256)->toText());

    // The identification strings, without their terminating zeros.
    EXPECT_EQ(*m.manufacture().get(33), QStringLiteral("SIM-1.0"));
    EXPECT_EQ(*m.manufacture().get(225), QStringLiteral("Rotavisor SIM"));

    // The runtime record is converted: an idle motor on a live bus.
    EXPECT_EQ(m.getRuntimeReg(72)->toDouble(), 0);
    EXPECT_GT(m.getRuntimeReg(1424)->toDouble(), 0);
    const int before = h.count(QStringLiteral("runtime"));
    ASSERT_TRUE(waitUntil([&] { return h.count(QStringLiteral("runtime")) >= before + 5; }));
    EXPECT_EQ(h.count(QStringLiteral("connected")), 1);
}

TEST(MotorLink, aLostMotorShowsStopOnceAndIsReadAgainBeforePollingResumes)
{
    MotorHarness h(false);
    auto sim = std::make_unique<SimProcess>();
    ASSERT_TRUE(sim->start(h.simArguments()));
    ASSERT_TRUE(h.waitPolling());

    ASSERT_TRUE(h.motor->parametersReadOnThisLink());
    ASSERT_NE(h.motor->getRuntimeReg(rv::reg::BusVoltage)->toDouble(), 0);
    sim->stop();
    ASSERT_TRUE(
        waitUntil([&] { return h.ui.count(MotorToastKind::Warning, QStringLiteral("Connection lost!")) == 1; }));
    EXPECT_FALSE(h.motor->ready());
    EXPECT_EQ(h.motor->getRuntimeReg(72)->toDouble(), 7);
    // Link toasts both, so nothing said in the same instant hides them.
    for (const rv::RecordingMotorUi::Toast &t : h.ui.toasts) {
        if (t.text == QStringLiteral("Connection lost!")
            || t.text == QStringLiteral("Successfully connected! Trying to retrieve parameters...")) {
            EXPECT_TRUE(t.link) << t.text.toStdString();
        }
    }
    // Nothing read from the lost motor is held as if it were current.
    EXPECT_EQ(h.motor->getRuntimeReg(rv::reg::BusVoltage)->toDouble(), 0);
    EXPECT_TRUE(h.motor->retrievedParameters().empty());
    EXPECT_FALSE(h.motor->parametersReadOnThisLink());
    // Wait for the engine's next attempt to reach a motor; by then the checker has ticked a
    // good many times without a link.
    const int beacons = h.ui.count(MotorToastKind::Info, QStringLiteral("Trying connecting to motor..."));
    ASSERT_TRUE(waitUntil(
        [&] { return h.ui.count(MotorToastKind::Info, QStringLiteral("Trying connecting to motor...")) > beacons; }));
    int offline = 0;
    for (const auto &call : h.runtimeCalls) {
        if (!call.connected) {
            ++offline;
            EXPECT_EQ(call.state, 7);
        }
    }
    EXPECT_EQ(offline, 1);

    // A motor that comes back has its parameters read before any runtime read.
    const qsizetype mark = h.events.size();
    sim = std::make_unique<SimProcess>();
    ASSERT_TRUE(sim->start(h.simArguments()));
    ASSERT_TRUE(waitUntil([&] { return h.events.mid(mark).count(QStringLiteral("runtime")) >= 2; }, 20000));
    const QStringList after = h.events.mid(mark);
    EXPECT_EQ(after.first(), QStringLiteral("connected"));
    EXPECT_LT(after.indexOf(QStringLiteral("parameters")), after.indexOf(QStringLiteral("runtime")));
    EXPECT_EQ(
        h.ui.count(MotorToastKind::Success, QStringLiteral("Successfully connected! Trying to retrieve parameters...")),
        2);
}

TEST(MotorLink, aParameterReadAnsweredWithAnErrorIsShownAndRepeated)
{
    struct Case
    {
        const char *status;
        bool chinese;
        const char *toast;
    };
    const Case cases[] = {
        {"5", true, "无法识别该寄存器数据!(获取电机参数出错, 请重启APP再试一次!)"},
        {"2", false, "Command not recognized!(Error encountered while retrieving parameters, please restart APP and try again!)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        MotorHarness h(c.chinese);
        SimProcess sim;
        ASSERT_TRUE(sim.start(h.simArguments({QStringLiteral("--status-code"), QString::fromLatin1(c.status)})));
        const QString toast = QString::fromUtf8(c.toast);
        // Once from the connected event, then again from the checker on its next tick.
        ASSERT_TRUE(waitUntil([&] { return h.ui.count(MotorToastKind::Warning, toast) >= 3; }, 20000));
        EXPECT_FALSE(h.motor->ready());
        EXPECT_EQ(h.count(QStringLiteral("parameters")), 0);
        EXPECT_EQ(h.count(QStringLiteral("runtime")), 0);
        EXPECT_TRUE(h.motor->retrievedParameters().empty());
        EXPECT_FALSE(h.prefs.contains(QStringLiteral("PolePairNum")));

        // Connected, but nothing of this motor read: writing the set would send defaults.
        EXPECT_FALSE(h.motor->parametersReadOnThisLink());
        h.motor->updateParameters();
        EXPECT_EQ(h.ui.count(MotorToastKind::Error, h.tr(QStringLiteral("尚未读取电机参数, 无法同步"))), 1);
        EXPECT_FALSE(h.motor->userCommands().pending(QStringLiteral("updateParameters")));
    }
}

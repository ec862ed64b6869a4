// The motor commands of rotavisor-cli over USB, against the emulated device: the same commands
// as over the bridge, carried by the endpoint maps.
#include "e2e/cli_process.h"
#include "usb/usb_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using rv::test::runCli;

namespace {

using UsbCliMotorTest = rv::test::UsbSimFixture;

QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *w : list)
        out << QString::fromUtf8(w);
    return out;
}

TEST_F(UsbCliMotorTest, statusReadsParametersThroughTheMapAndARuntimeRecord)
{
    const auto r = runCli(words({"status", "--json"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("link")).toString(), QStringLiteral("usb"));
    const QJsonObject parameters = o.value(QStringLiteral("parameters")).toObject();
    EXPECT_EQ(parameters.size(), 104);
    EXPECT_EQ(parameters.value(QStringLiteral("PolePairNum")).toInt(), 21);   // axis0.motor.config.pole_pairs
    EXPECT_DOUBLE_EQ(parameters.value(QStringLiteral("GearRatio")).toDouble(), 6.0);
    EXPECT_EQ(parameters.value(QStringLiteral("HallPhaseShift")).toInt(), 0); // no endpoint: reads 0
    const QJsonObject runtime = o.value(QStringLiteral("runtime")).toObject();
    EXPECT_EQ(runtime.size(), 19);
    EXPECT_NEAR(runtime.value(QStringLiteral("1424")).toDouble(), 24.0, 0.5); // volts over USB
}

TEST_F(UsbCliMotorTest, aUint32EndpointTakesAndShowsOnlyValuesOfItsType)
{
    // -1 would be held as 4294967295 by the node id: refused, nothing written.
    const QString before = runCli(words({"odrive", "get", "axis0.config.can.node_id"})).out;
    const auto refused = runCli(words({"params", "set", "283=-1"}));
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("does not fit"))) << refused.err.toStdString();
    EXPECT_EQ(runCli(words({"odrive", "get", "axis0.config.can.node_id"})).out, before);

    // The top of the range goes through, and reads back as itself, not as -1.
    const auto set = runCli(words({"params", "set", "283=4294967295"}));
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_EQ(runCli(words({"odrive", "get", "axis0.config.can.node_id"})).out, QStringLiteral("4294967295\n"));
    const auto get = runCli(words({"params", "get", "--json"}));
    const QJsonObject parameters = QJsonDocument::fromJson(get.out.toUtf8()).object();
    EXPECT_EQ(parameters.value(QStringLiteral("CommNodeId")).toInteger(), 4294967295LL);
}

TEST_F(UsbCliMotorTest, aSpeedRunSetsTheVelocityInputAndTheMeasuredSpeedFollows)
{
    ASSERT_EQ(runCli(words({"start"})).exitCode, 0);
    ASSERT_EQ(runCli(words({"run", "speed", "300"})).exitCode, 0);
    // 300 rpm at the output is 30 motor turns per second at the gear ratio 6.
    EXPECT_EQ(runCli(words({"odrive", "get", "axis0.controller.input_vel"})).out, QStringLiteral("30.0\n"));
    const auto monitor = runCli(words({"monitor", "--seconds", "1.5", "--json"}));
    const QStringList lines = monitor.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    const QJsonObject last = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    EXPECT_EQ(last.value(QStringLiteral("state")).toInt(), 6);
    EXPECT_NEAR(last.value(QStringLiteral("speedRpm")).toDouble(), 300.0, 3.0);
    EXPECT_EQ(runCli(words({"stop"})).exitCode, 0);
}

TEST_F(UsbCliMotorTest, zeroHasNoAnswerOverUsbAndSucceedsWhenTheDeviceTookIt)
{
    // The device's position becomes its index offset; no error 1 means it was taken.
    ASSERT_EQ(runCli(words({"start"})).exitCode, 0);
    ASSERT_EQ(runCli(words({"run", "speed", "300"})).exitCode, 0);
    ASSERT_EQ(runCli(words({"run", "speed", "0"})).exitCode, 0);
    ASSERT_EQ(runCli(words({"stop"})).exitCode, 0);
    const auto r = runCli(words({"--timeout", "20", "zero"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("ok\n"));
    const double position = runCli(words({"odrive", "get", "axis0.encoder.pos_estimate"})).out.toDouble();
    const double offset = runCli(words({"odrive", "get", "axis0.encoder.config.index_offset"})).out.toDouble();
    EXPECT_GT(std::abs(offset), 1.0) << "the motor has turned: its zero is not the default";
    EXPECT_NEAR(offset, position, 1.0); // it may still coast a little after the stop
}

TEST_F(UsbCliMotorTest, recordingNeedsTheMotorsOwnDataLogLink)
{
    EXPECT_EQ(runCli(words({"record", "--seconds", "1"})).exitCode, 4);
}

} // namespace

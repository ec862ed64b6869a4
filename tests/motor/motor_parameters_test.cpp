// Writing edited parameters to the simulated motor, the factory reset, and the export file.
#include "motor/motor_harness.h"
#include "protocol/mcp_requests.h"
#include "protocol/motor_control_protocol.h"

#include <gtest/gtest.h>

#include <QFile>

using rv::MotorToastKind;
using rv::Number;
using rv::test::DebugLogLevel;
using rv::test::logContains;
using rv::test::MotorHarness;
using rv::test::SimProcess;
using rv::test::waitUntil;

TEST(MotorParameters, syncSendsOnlyTheEditsAndTheReadBackLeavesNothingToSend)
{
    DebugLogLevel level(rv::LogLevel::Debug);
    MotorHarness h(true);
    SimProcess sim;
    ASSERT_TRUE(sim.start(h.simArguments()));
    ASSERT_TRUE(h.waitPolling());
    rv::Motor &m = *h.motor;
    const QString updated = QStringLiteral("参数更新成功");

    // The page edits in place and SYNC stores, then writes. An id of 256 or above would reach
    // the motor as its low byte (256 would land on PolePairNum), so it is kept out of the write.
    m.parameters().insert(0, Number::integer(22));
    m.parameters().insert(256, Number::real(5.0));
    m.updateParametesInPrefs();
    EXPECT_EQ(h.prefs.getString(QStringLiteral("PolePairNum")), QStringLiteral("22"));
    EXPECT_EQ(h.prefs.getString(QStringLiteral("BrakeResistance")), QStringLiteral("5.0"));
    const int reads = h.count(QStringLiteral("parameters"));
    ASSERT_TRUE(h.settle());
    m.updateParameters();
    ASSERT_TRUE(waitUntil([&] { return h.ui.count(MotorToastKind::Success, updated) == 1; }));
    EXPECT_TRUE(logContains(QStringLiteral("cmdUserSetConfigs(configItems: {0: 22})")));
    EXPECT_TRUE(logContains(QStringLiteral("updateParameters()=0")));

    // The whole set is read back from the motor, which now holds 22.
    ASSERT_TRUE(waitUntil([&] { return h.count(QStringLiteral("parameters")) > reads && h.motor->ready(); }));
    EXPECT_EQ(*m.parameters().get(0), Number::integer(22));
    EXPECT_EQ(*m.retrievedParameters().get(0), Number::integer(22));
    EXPECT_EQ(h.prefs.getString(QStringLiteral("PolePairNum")), QStringLiteral("22"));

    // A second SYNC still asks the motor, with nothing in it.
    ASSERT_TRUE(h.settle());
    rv::test::freshLog();
    m.updateParameters();
    ASSERT_TRUE(waitUntil([&] { return h.ui.count(MotorToastKind::Success, updated) == 2; }));
    EXPECT_TRUE(logContains(QStringLiteral("cmdUserSetConfigs(configItems: {})")));

    // The factory reset brings the motor's own value back, and the read-back brings it here.
    const int beforeReset = h.count(QStringLiteral("parameters"));
    ASSERT_TRUE(h.settle());
    m.resetParameters();
    ASSERT_TRUE(waitUntil([&] { return h.ui.count(MotorToastKind::Success, QStringLiteral("参数重置成功")) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return h.count(QStringLiteral("parameters")) > beforeReset && h.motor->ready(); }));
    EXPECT_EQ(*m.parameters().get(0), Number::integer(21));
    EXPECT_EQ(h.prefs.getString(QStringLiteral("PolePairNum")), QStringLiteral("21"));
    EXPECT_EQ(h.ui.count(MotorToastKind::Warning), 0);
}

TEST(MotorParameters, aReReadKeepsUnsyncedEditsUnlessTheMotorChangedThatValue)
{
    MotorHarness h(false);
    SimProcess sim;
    ASSERT_TRUE(sim.start(h.simArguments()));
    ASSERT_TRUE(h.waitPolling());
    rv::Motor &m = *h.motor;

    // Typed on the page, not synced: Max Current 7 and Max Speed 3000.
    m.parameters().insert(1, Number::integer(7));
    m.parameters().insert(2, Number::integer(3000));
    // Meanwhile the motor's Max Speed changes behind the page's back.
    ASSERT_TRUE(h.settle());
    bool written = false;
    rv::mcp::ConfigMap behind;
    behind.insert(2, Number::integer(4000));
    m.mcp().cmdUserSetConfigs(behind, [&](const QByteArray &) { written = true; });
    ASSERT_TRUE(waitUntil([&] { return written; }));

    const int reads = h.count(QStringLiteral("parameters"));
    m.retrieveParameters();
    ASSERT_TRUE(waitUntil([&] { return h.count(QStringLiteral("parameters")) > reads; }));
    EXPECT_EQ(*m.parameters().get(1), Number::integer(7));    // still the user's, still to be synced
    EXPECT_EQ(*m.parameters().get(2), Number::integer(4000)); // the motor's newer value stands
    EXPECT_EQ(*m.retrievedParameters().get(1), Number::integer(5));
}

TEST(MotorParameters, exportWritesTheSetInOrderAndOffersTheFile)
{
    struct Case
    {
        bool chinese;
        bool shareOk;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.chinese ? "zh, shared" : "en, share refused");
        MotorHarness h(c.chinese, [](rv::Preferences &prefs) {
            prefs.setString(QStringLiteral("GearRatio"), QStringLiteral("8"));
        });
        h.platform.shareOk = c.shareOk;
        const QString path = h.platform.documents + QStringLiteral("/Rotavisor/parameters.json");
        // A longer file from an earlier export is replaced, not overwritten in part.
        ASSERT_TRUE(QDir().mkpath(h.platform.documents + QStringLiteral("/Rotavisor")));
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(5000, 'x'));
        }
        rv::test::freshLog();

        h.motor->shareParameters();

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.startsWith(QStringLiteral("{0: 21, 1: 5, 2: 4500, 3: 1024, 4: 0,")))
            << text.left(80).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(", 17: 8, 18: 1,")));
        EXPECT_TRUE(text.contains(QStringLiteral(", 29: 0, 32: 90, 30: 2147483647, 33: 768,")));
        EXPECT_TRUE(text.contains(
            QStringLiteral(", 128: 0.1, 129: 0.000241, 130: 4.0, 131: 0.091, 132: 0.001, 133: 10, 256: 100,")));
        EXPECT_TRUE(text.endsWith(QStringLiteral("440: 2.0, 441: 0.5, 442: 0.5}")));
        EXPECT_FALSE(text.contains(QLatin1Char('\n')));

        ASSERT_EQ(h.ui.toasts.size(), 1u);
        EXPECT_EQ(h.ui.toasts[0].kind, MotorToastKind::Warning);
        EXPECT_EQ(h.ui.toasts[0].text, h.tr(QStringLiteral("文件位于下述位置：")) + path);
        ASSERT_EQ(h.platform.shares.size(), 1u);
        EXPECT_EQ(h.platform.shares[0].paths, QStringList{path});
        EXPECT_EQ(h.platform.shares[0].text, QStringLiteral("Share parameters file"));

        const QString shared = QStringLiteral("Parameters file shared successfully(") + path + QLatin1Char(')');
        const QString refused =
            QStringLiteral("Error encountered while sharing parameters file(") + path
            + QStringLiteral("), error: refused");
        ASSERT_TRUE(waitUntil([&] { return logContains(c.shareOk ? shared : refused); }));
        EXPECT_FALSE(logContains(c.shareOk ? refused : shared));
    }
}

TEST(MotorParameters, anExportThatCannotBeWrittenShowsAndOffersNothing)
{
    MotorHarness h(false);
    // The documents "folder" is a file, so the Rotavisor folder cannot be made below it.
    QFile blocker(h.platform.documents);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    rv::test::freshLog();

    h.motor->shareParameters();

    EXPECT_TRUE(h.ui.toasts.empty());
    EXPECT_TRUE(h.platform.shares.empty());
    EXPECT_TRUE(logContains(QStringLiteral("Error encountered while writing parameters file(")));
}

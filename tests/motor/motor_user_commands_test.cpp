// User commands share one response slot on the ASPEP link: the Motor sends them one at a time, so
// each gets its own reply even when issued back to back, and the status checker never piles up
// parameter reads while one is outstanding.
#include "motor/motor_harness.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using rv::Motor;
using rv::MotorToastKind;
using rv::Number;
using rv::test::DebugLogLevel;
using rv::test::logCount;
using rv::test::MotorHarness;
using rv::test::SimProcess;
using rv::test::waitUntil;

TEST(MotorUserCommands, commandsIssuedBackToBackEachGetTheirOwnReply)
{
    // Both commands leave in the same turn of the event loop, so without the one-at-a-time rule
    // the first reply (a 419-byte parameter reply, or a status) lands in the second's handler.
    struct Case
    {
        const char *what;
        std::function<void(Motor &)> first;
        std::function<void(Motor &)> second;
        std::vector<const char *> outcomes; // every command that must report status 0
        bool readsParameters;               // the first is a parameter read that must succeed
    };
    const std::vector<Case> cases = {
        {"parameter read, then write", [](Motor &m) { m.retrieveParameters(); },
         [](Motor &m) {
             m.parameters().insert(0, Number::integer(22));
             m.updateParameters();
         },
         {"updateParameters"}, true},
        {"parameter read, then factory reset", [](Motor &m) { m.retrieveParameters(); },
         [](Motor &m) { m.resetParameters(); }, {"resetParameters"}, true},
        {"zero, then write", [](Motor &m) { m.setZero(); }, [](Motor &m) { m.updateParameters(); },
         {"setZero", "updateParameters"}, false},
        {"factory reset, then zero", [](Motor &m) { m.resetParameters(); }, [](Motor &m) { m.setZero(); },
         {"resetParameters", "setZero"}, false},
    };
    MotorHarness h(false);
    SimProcess sim;
    ASSERT_TRUE(sim.start(h.simArguments()));
    ASSERT_TRUE(h.waitPolling());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(waitUntil([&] { return h.motor->ready(); }));
        std::map<QString, std::optional<int>> outcomes;
        h.motor->setCommandObserver(
            [&](const QString &name, std::optional<int> status) { outcomes[name] = status; });
        const int reads = h.count(QStringLiteral("parameters"));
        const int warnings = h.ui.count(MotorToastKind::Warning);

        c.first(*h.motor);
        c.second(*h.motor);

        ASSERT_TRUE(waitUntil([&] { return outcomes.size() == c.outcomes.size(); }));
        for (const char *name : c.outcomes)
            EXPECT_EQ(outcomes[QString::fromLatin1(name)], std::optional<int>(0)) << name;
        if (c.readsParameters) {
            EXPECT_GT(h.count(QStringLiteral("parameters")), reads);
        }
        EXPECT_EQ(h.ui.count(MotorToastKind::Warning), warnings);
        h.motor->setCommandObserver({});
    }
}

TEST(MotorUserCommands, theCheckerWaitsForTheOutstandingParameterRead)
{
    // Every answer half a second late: five checker ticks pass while the first read is out.
    DebugLogLevel level(rv::LogLevel::Debug);
    MotorHarness h(false);
    SimProcess sim;
    ASSERT_TRUE(sim.start(h.simArguments({QStringLiteral("--delay-ms"), QStringLiteral("500")})));
    ASSERT_TRUE(waitUntil([&] { return h.count(QStringLiteral("parameters")) >= 1; }, 30000));

    EXPECT_EQ(logCount(QStringLiteral("cmdUserGetConfigs(")), 1);
    EXPECT_EQ(logCount(QStringLiteral("cmdGetDataElements(data: [33, 0, 225, 0]")), 1);
    EXPECT_EQ(h.ui.count(MotorToastKind::Warning), 0);
}

// The parameters page's action sequences, call by call and delay by delay, on a manual clock.
#include "common/clock.h"
#include "common/scheduler.h"
#include "paramrows/param_actions.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include <memory>

using rv::ManualClock;
using rv::ManualScheduler;
using rv::MotorOps;
using rv::ParamActions;
using rv::paramrows::Action;

namespace {

// The manual clock starts at this offset rather than at zero, and every logged time subtracts it,
// so an entry such as resetFirstEncCalibration@500 reads as 500 ms after the test began.
constexpr std::int64_t kStart = 1'000'000;

// Writes "operation@ms" for every call, ms counted from the test's start.
class RecordingOps final : public MotorOps
{
public:
    // Only a reference to the clock is kept, so each call is stamped with the clock's time at the
    // moment it runs. A step the scheduler fires later therefore shows its delay.
    explicit RecordingOps(const ManualClock &clock) : m_clock(clock) {}

    void shareParameters() override { log(QStringLiteral("shareParameters")); }
    void updateParametesInPrefs() override { log(QStringLiteral("updateParametesInPrefs")); }
    void updateParameters() override { log(QStringLiteral("updateParameters")); }
    void resetParameters() override { log(QStringLiteral("resetParameters")); }
    void retrieveParameters() override { log(QStringLiteral("retrieveParameters")); }
    void enterDfuMode() override { log(QStringLiteral("enterDfuMode")); }
    void calibrateMotor() override { log(QStringLiteral("calibrateMotor")); }
    void stopMotor() override { log(QStringLiteral("stopMotor")); }
    void startMotor() override { log(QStringLiteral("startMotor")); }
    void resetFirstEncCalibration() override { log(QStringLiteral("resetFirstEncCalibration")); }
    void resetSecondEncCalibration() override { log(QStringLiteral("resetSecondEncCalibration")); }
    void resetPhaseOrderCalibration() override { log(QStringLiteral("resetPhaseOrderCalibration")); }
    void setZero() override { log(QStringLiteral("setZero")); }
    // The sync sequence asks this before writing the preferences. Tests set it false to see the
    // preference write skipped.
    bool parametersReadOnThisLink() const override { return readOnThisLink; }

    // With the clock at 1'000'700, a startMotor call is logged as startMotor@700.
    void log(const QString &call) { calls.append(call + QLatin1Char('@') + QString::number(m_clock.nowMs() - kStart)); }

    QStringList calls;
    bool readOnThisLink = true;

private:
    const ManualClock &m_clock;
};

// Members are built in declaration order: the clock before the scheduler and ops that read it, and
// ops and motorSide before actions, which takes them. Destruction runs in reverse, so actions goes
// before the objects it refers to.
struct Bench
{
    ManualClock clock{kStart};
    ManualScheduler scheduler{clock};
    QObject motorSide; // stands for the Motor: the context of every delayed step
    // Ownership of ops is shared with ParamActions, so the test can still read the log after
    // actions is reset.
    std::shared_ptr<RecordingOps> ops = std::make_shared<RecordingOps>(clock);
    std::unique_ptr<ParamActions> actions = std::make_unique<ParamActions>(ops, scheduler, &motorSide);
};

// Turns UTF-8 literals into a QStringList, so an expected log compares by equality with order
// included.
QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

} // namespace

// Each case runs on a fresh Bench. Advancing 10'000 ms goes well past the longest delay listed
// (700 ms), so every scheduled step has run before the log is checked.
TEST(ParamActions, eachSequenceMakesItsCallsAtItsDelays)
{
    struct Case
    {
        const char *name;
        std::function<void(ParamActions &)> run;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"share", [](ParamActions &a) { a.share(); }, list({"shareParameters@0"})},
        {"sync writes the preferences before the motor", [](ParamActions &a) { a.sync(); },
         list({"updateParametesInPrefs@0", "updateParameters@0"})},
        {"reset after confirmation", [](ParamActions &a) { a.resetConfirmed(); }, list({"resetParameters@0"})},
        {"dfu after confirmation", [](ParamActions &a) { a.enterDfuConfirmed(); }, list({"enterDfuMode@0"})},
        {"usb motor calibration", [](ParamActions &a) { a.run(Action::MotorCalibration); }, list({"calibrateMotor@0"})},
        {"first encoder calibration", [](ParamActions &a) { a.run(Action::FirstEncoderCalibration); },
         list({"stopMotor@0", "resetFirstEncCalibration@500", "startMotor@700"})},
        {"phase order identification", [](ParamActions &a) { a.run(Action::PhaseOrderIdentification); },
         list({"stopMotor@0", "resetPhaseOrderCalibration@500", "startMotor@700"})},
        {"second encoder reset", [](ParamActions &a) { a.run(Action::SecondEncoderReset); },
         list({"resetSecondEncCalibration@0", "retrieveParameters@0"})},
        {"serial/bridge zero sends the pending edits", [](ParamActions &a) { a.run(Action::SetZeroAspep); },
         list({"setZero@0", "updateParameters@0"})},
        {"usb zero reads back", [](ParamActions &a) { a.run(Action::SetZeroUsb); },
         list({"setZero@0", "retrieveParameters@50"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        // Only the immediate calls happen here; delayed ones wait for the scheduler to advance.
        c.run(*bench.actions);
        bench.scheduler.advanceMs(10'000);
        EXPECT_EQ(bench.ops->calls, c.expected);
        // Nothing may stay queued once the sequence has played out.
        EXPECT_EQ(bench.scheduler.pendingCount(), 0);
    }
}

// With readOnThisLink false, sync leaves out updateParametesInPrefs but still calls
// updateParameters. Any refusal of the values is then up to the motor side.
TEST(ParamActions, syncBeforeTheLinksFirstReadStoresNothingAndLeavesTheRefusalToTheMotor)
{
    // The set holds defaults or a lost link's values: they must not become the stored ones.
    Bench bench;
    bench.ops->readOnThisLink = false;
    bench.actions->sync();
    EXPECT_EQ(bench.ops->calls, list({"updateParameters@0"}));
}

// The delays are exact boundaries: 499 ms leaves the reset unrun and the 500th millisecond runs
// it. The start follows 200 ms later, at 700 in all.
TEST(ParamActions, delayedStepsRunOnlyWhenTheirTimeHasCome)
{
    Bench bench;
    bench.actions->run(Action::FirstEncoderCalibration);
    EXPECT_EQ(bench.ops->calls, list({"stopMotor@0"}));
    bench.scheduler.advanceMs(499);
    EXPECT_EQ(bench.ops->calls.size(), 1);
    bench.scheduler.advanceMs(1);
    EXPECT_EQ(bench.ops->calls.last(), QStringLiteral("resetFirstEncCalibration@500"));
    bench.scheduler.advanceMs(199);
    EXPECT_EQ(bench.ops->calls.size(), 2);
    bench.scheduler.advanceMs(1);
    EXPECT_EQ(bench.ops->calls.last(), QStringLiteral("startMotor@700"));
}

// Two sequences overlap on one scheduler and their steps interleave by due time. The calls are
// stopMotor and setZero at 0, then retrieve at 50, reset at 500 and start at 700. Destroying the
// page and the actions object cancels none of them, because the steps are tied to motorSide, which
// still lives.
TEST(ParamActions, aStartedSequenceFinishesAfterThePageAndItsActionsAreGone)
{
    Bench bench;
    auto page = std::make_unique<QObject>();
    bench.actions->run(Action::PhaseOrderIdentification);
    bench.actions->run(Action::SetZeroUsb);
    // The drawer closes at once: the page and its actions object go.
    page.reset();
    bench.actions.reset();
    bench.scheduler.advanceMs(10'000);
    EXPECT_EQ(bench.ops->calls, list({"stopMotor@0", "setZero@0", "retrieveParameters@50",
                                      "resetPhaseOrderCalibration@500", "startMotor@700"}));
}

TEST(ParamActions, stepsDieWithTheMotorSide)
{
    Bench bench;
    auto motorSide = std::make_unique<QObject>();
    // This ParamActions gets a context owned by the test, so that context can be destroyed
    // mid-sequence.
    ParamActions actions(bench.ops, bench.scheduler, motorSide.get());
    actions.run(Action::FirstEncoderCalibration);
    bench.scheduler.advanceMs(500);
    // By 500 ms the reset step has already run. Destroying the context drops the startMotor step
    // still pending for 700.
    motorSide.reset(); // the window closes mid-sequence
    bench.scheduler.advanceMs(10'000);
    // Only the steps that ran before the context went are logged.
    EXPECT_EQ(bench.ops->calls, list({"stopMotor@0", "resetFirstEncCalibration@500"}));
}

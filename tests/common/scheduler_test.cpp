/*
 * Tests two task schedulers with one interface: ManualScheduler, driven by a ManualClock so a test
 * moves time by hand, and QTimerScheduler, which runs tasks on the Qt event loop. Each singleShot
 * is tied to a context object and returns an id for cancel and isPending. cancelAll drops every
 * task of one context, and a destroyed context's tasks are dropped as well. Trace records each run
 * as name@ms relative to the clock's start.
 */
#include "common/clock.h"
#include "common/scheduler.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include <memory>

using rv::ManualClock;
using rv::ManualScheduler;
using rv::QTimerScheduler;

namespace {

// Records "name@ms" for each task run, with the clock's time at that moment.
struct Trace
{
    ManualClock &clock;
    QStringList lines;
    std::function<void()> mark(const QString &name)
    {
        // Subtracting 1'000'000 makes times relative to the ManualClock's start, so a task run at
        // 1'000'500 records as @500.
        return [this, name] { lines.append(name + QLatin1Char('@') + QString::number(clock.nowMs() - 1'000'000)); };
    }
};

} // namespace

TEST(ManualScheduler, runsTasksAtTheirOwnMomentsInDueThenSchedulingOrder)
{
    ManualClock clock; // starts at 1'000'000
    ManualScheduler scheduler(clock);
    QObject context;
    Trace trace{clock, {}};
    scheduler.singleShot(500, &context, trace.mark(QStringLiteral("reset")));
    scheduler.singleShot(0, &context, trace.mark(QStringLiteral("stop")));
    scheduler.singleShot(500, &context, trace.mark(QStringLiteral("second-at-500")));
    // A negative delay counts as zero, so this task is due at once, after stop in scheduling
    // order.
    scheduler.singleShot(-20, &context, trace.mark(QStringLiteral("negative-is-now")));

    // nextDueMs is an absolute clock time, the earliest due moment of any pending task, and -1
    // once nothing is pending.
    EXPECT_EQ(scheduler.nextDueMs(), 1'000'000);
    // advanceMs returns how many tasks ran; 499 ms covers only the two due at 0, run in scheduling
    // order, and the clock ends at the target time.
    EXPECT_EQ(scheduler.advanceMs(499), 2);
    EXPECT_EQ(trace.lines, (QStringList{QStringLiteral("stop@0"), QStringLiteral("negative-is-now@0")}));
    EXPECT_EQ(clock.nowMs(), 1'000'499);
    // One more millisecond reaches 500: both tasks due then run in scheduling order, each seeing
    // the clock at exactly 500.
    EXPECT_EQ(scheduler.advanceMs(1), 2);
    EXPECT_EQ(trace.lines.mid(2), (QStringList{QStringLiteral("reset@500"), QStringLiteral("second-at-500@500")}));
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_EQ(scheduler.nextDueMs(), -1);
}

TEST(ManualScheduler, tasksScheduledByATaskRunWithinTheSameStepAtTheirDueTime)
{
    ManualClock clock;
    ManualScheduler scheduler(clock);
    QObject context;
    Trace trace{clock, {}};
    // stop; +500 reset; +200 start: each step scheduled by the previous one.
    scheduler.singleShot(0, &context, [&] {
        trace.mark(QStringLiteral("stop"))();
        scheduler.singleShot(500, &context, [&] {
            trace.mark(QStringLiteral("reset"))();
            scheduler.singleShot(200, &context, trace.mark(QStringLiteral("start")));
        });
    });
    // A task scheduled from inside a run is due relative to the clock at that moment and runs
    // within the same advance: stop at 0, reset at 0+500, start at 500+200 = 700, while the clock
    // still ends 10'000 ms on.
    EXPECT_EQ(scheduler.advanceMs(10'000), 3);
    EXPECT_EQ(trace.lines, (QStringList{QStringLiteral("stop@0"), QStringLiteral("reset@500"), QStringLiteral("start@700")}));
    EXPECT_EQ(clock.nowMs(), 1'010'000);
}

TEST(ManualScheduler, cancelledTasksAndTasksOfDestroyedContextsNeverRun)
{
    ManualClock clock;
    ManualScheduler scheduler(clock);
    QObject keeper;
    auto page = std::make_unique<QObject>();
    int ran = 0;
    const auto cancelled = scheduler.singleShot(10, &keeper, [&] { ran += 100; });
    scheduler.singleShot(10, page.get(), [&] { ran += 10; });
    scheduler.singleShot(20, page.get(), [&] { ran += 10; });
    const auto kept = scheduler.singleShot(30, &keeper, [&] { ran += 1; });
    // Cancelling removes the task at once; destroying page drops both of its tasks, so only kept
    // remains pending.
    scheduler.cancel(cancelled);
    EXPECT_FALSE(scheduler.isPending(cancelled));
    EXPECT_TRUE(scheduler.isPending(kept));
    page.reset();
    EXPECT_EQ(scheduler.pendingCount(), 1);
    EXPECT_EQ(scheduler.advanceMs(100), 1);
    EXPECT_EQ(ran, 1);
    scheduler.cancel(kept); // already ran: ignored

    scheduler.singleShot(5, &keeper, [&] { ran += 1000; });
    // cancelAll removes every pending task tied to keeper, so the 1000 is never added.
    scheduler.cancelAll(&keeper);
    EXPECT_EQ(scheduler.advanceMs(100), 0);
    EXPECT_EQ(ran, 1);
}

TEST(QTimerScheduler, runsOnTheEventLoopAndHonoursCancelAndContextDestruction)
{
    QTimerScheduler scheduler;
    QObject keeper;
    auto page = std::make_unique<QObject>();
    QStringList ran;
    scheduler.singleShot(30, &keeper, [&] { ran.append(QStringLiteral("late")); });
    scheduler.singleShot(0, &keeper, [&] { ran.append(QStringLiteral("first")); });
    const auto cancelled = scheduler.singleShot(0, &keeper, [&] { ran.append(QStringLiteral("cancelled")); });
    scheduler.singleShot(0, page.get(), [&] { ran.append(QStringLiteral("page")); });
    scheduler.cancel(cancelled);
    page.reset();
    // Even zero-delay tasks wait for the event loop, so the cancel and page's destruction above
    // come in time to stop theirs.
    EXPECT_TRUE(ran.isEmpty()); // nothing runs before the event loop turns

    ASSERT_TRUE(rv::test::waitUntil([&] { return ran.size() >= 2; }));
    // The zero-delay task runs before the 30 ms one, and neither the cancelled task nor page's
    // task appears.
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("late")}));

    const auto id = scheduler.singleShot(0, &keeper, [&] { ran.append(QStringLiteral("all-cancelled")); });
    EXPECT_TRUE(scheduler.isPending(id));
    scheduler.cancelAll(&keeper);
    EXPECT_FALSE(scheduler.isPending(id));
    // After events are drained, ran still holds two entries, so the task dropped by cancelAll
    // never ran.
    rv::test::drainEvents();
    EXPECT_EQ(ran.size(), 2);
}

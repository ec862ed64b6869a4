// Each button's sequence by its calls and their moments, on a clock that only moves when told.
#include "paramrows/action_sequence.h"

#include <gtest/gtest.h>

#include <QList>

#include <algorithm>
#include <functional>
#include <utility>

using namespace rv::paramrows;

namespace {

// Tasks wait in a list until the test moves time past them.
class FakeTimers
{
public:
    // Each scheduled task gets a due time of now plus its delay and a rising sequence number.
    // Tasks due at the same moment therefore run in the order they were scheduled.
    Schedule schedule()
    {
        return [this](int delayMs, std::function<void()> task) { m_tasks.push_back({now + delayMs, m_seq++, std::move(task)}); };
    }
    // Always runs the earliest pending task next. Now is set to its due time before it runs, so
    // any task it schedules is timed from that moment. A task due exactly at ms still runs; only
    // later ones wait.
    void advanceTo(int ms)
    {
        for (;;) {
            auto it = std::min_element(m_tasks.begin(), m_tasks.end(), [](const Task &a, const Task &b) {
                return std::pair(a.due, a.seq) < std::pair(b.due, b.seq);
            });
            if (it == m_tasks.end() || it->due > ms)
                break;
            Task t = std::move(*it);
            m_tasks.erase(it);
            now = t.due;
            t.run();
        }
        // Now ends at ms even when no task was due, so later scheduling starts from the moved
        // clock.
        now = ms;
    }
    bool idle() const { return m_tasks.empty(); }
    int now = 0;

private:
    struct Task
    {
        int due;
        int seq;
        std::function<void()> run;
    };
    QList<Task> m_tasks;
    int m_seq = 0;
};

// Each step is recorded with the clock's moment when it ran. Advancing to 499 and then to 10000
// checks that nothing runs early and that everything runs in the end.
TEST(ActionSequence, stepsRunAtTheirMoments)
{
    const struct
    {
        Action action;
        QList<std::pair<int, Step>> expected; // (moment in ms, step)
    } cases[] = {
        {Action::MotorCalibration, {{0, Step::CalibrateMotor}}},
        {Action::FirstEncoderCalibration,
         {{0, Step::StopMotor}, {500, Step::ResetFirstEncCalibration}, {700, Step::StartMotor}}},
        {Action::PhaseOrderIdentification,
         {{0, Step::StopMotor}, {500, Step::ResetPhaseOrderCalibration}, {700, Step::StartMotor}}},
        {Action::SecondEncoderReset, {{0, Step::ResetSecondEncCalibration}, {0, Step::RetrieveParameters}}},
        {Action::SetZeroUsb, {{0, Step::SetZero}, {50, Step::RetrieveParameters}}},
        {Action::SetZeroAspep, {{0, Step::SetZero}, {0, Step::UpdateParameters}}},
    };
    for (const auto &c : cases) {
        FakeTimers timers;
        QList<std::pair<int, Step>> ran;
        // Steps with no delay must run synchronously inside runSequence. SecondEncoderReset and
        // SetZeroAspep show that two such steps both count as immediate.
        runSequence(actionSequence(c.action), timers.schedule(), [&](Step s) { ran.append({timers.now, s}); });
        // The steps due at once have run before runSequence returned.
        const auto immediate = std::count_if(c.expected.begin(), c.expected.end(), [](auto &e) { return e.first == 0; });
        EXPECT_EQ(ran.size(), immediate) << static_cast<int>(c.action);
        timers.advanceTo(499);
        timers.advanceTo(10000);
        EXPECT_EQ(ran, c.expected) << static_cast<int>(c.action);
        EXPECT_TRUE(timers.idle());
    }
}

// Delays are timed from the previous step, not from the start: stop at 0, reset 500 later, start
// 200 after that at 700. At 699 only two steps have run.
TEST(ActionSequence, aLaterStepWaitsForItsOwnDelayAfterThePreviousOne)
{
    FakeTimers timers;
    QList<std::pair<int, Step>> ran;
    runSequence(actionSequence(Action::FirstEncoderCalibration), timers.schedule(),
                [&](Step s) { ran.append({timers.now, s}); });
    timers.advanceTo(699);
    ASSERT_EQ(ran.size(), 2);
    EXPECT_EQ(ran.back(), std::pair(500, Step::ResetFirstEncCalibration));
    timers.advanceTo(700);
    ASSERT_EQ(ran.size(), 3);
    EXPECT_EQ(ran.back(), std::pair(700, Step::StartMotor));
}

} // namespace

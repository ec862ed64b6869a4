#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

namespace rv {

class ManualClock;

// One-shot delayed tasks (the "+500 ms, then ..." steps of action sequences), behind a seam so a
// test can run a whole sequence by moving a ManualClock instead of sleeping.
//
// Every task belongs to a context object: it runs on the event loop's thread after its delay,
// unless it was cancelled or the context was destroyed first. Pick the context that must still
// exist for the task to make sense (the Motor for a motor command sequence, so it finishes when
// a page closes; the page for a page refresh).
class Scheduler
{
public:
    using TaskId = std::uint64_t;
    using Task = std::function<void()>;

    virtual ~Scheduler() = default;

    // Runs `task` once, `delayMs` (clamped at 0) from now. Call it on the thread of `context`,
    // which must not be null.
    // Returns an id for cancel(); ids are never reused.
    virtual TaskId singleShot(int delayMs, QObject *context, Task task) = 0;
    // Drops a pending task; an id that already ran or was cancelled is ignored.
    virtual void cancel(TaskId id) = 0;
    // Drops every pending task of `context`.
    virtual void cancelAll(const QObject *context) = 0;
    // Whether `id` is still waiting to run.
    virtual bool isPending(TaskId id) const = 0;

    // The process-wide scheduler on QTimer.
    static Scheduler &system();
};

// Each task is a single-shot QTimer parented to its context, so the context's destruction takes
// its pending tasks with it.
class QTimerScheduler final : public Scheduler
{
public:
    QTimerScheduler();
    ~QTimerScheduler() override;
    TaskId singleShot(int delayMs, QObject *context, Task task) override;
    void cancel(TaskId id) override;
    void cancelAll(const QObject *context) override;
    bool isPending(TaskId id) const override;

private:
    void forget(TaskId id);

    TaskId m_nextId = 1;
    QHash<TaskId, QPointer<QObject>> m_timers;
};

// Tasks run only when the test moves time: advanceMs() steps a ManualClock from one due task to
// the next and runs each at its own moment, so a task sees nowMs() equal to its due time and
// tasks it schedules run in the same call if they fall within the step.
class ManualScheduler final : public Scheduler
{
public:
    explicit ManualScheduler(ManualClock &clock);

    TaskId singleShot(int delayMs, QObject *context, Task task) override;
    void cancel(TaskId id) override;
    void cancelAll(const QObject *context) override;
    bool isPending(TaskId id) const override;

    // Moves the clock by `ms`, running every task that falls due on the way, in due order
    // (tasks due at the same moment in the order they were scheduled). Returns how many ran.
    int advanceMs(std::int64_t ms);
    // Runs the tasks due now (delay 0) without moving the clock.
    int runDue() { return advanceMs(0); }
    // Pending tasks whose context is still alive.
    int pendingCount() const;
    // Due time of the earliest live pending task, or -1 when none is pending.
    std::int64_t nextDueMs() const;
    ManualClock &clock() { return m_clock; }

private:
    struct Entry
    {
        TaskId id;
        std::int64_t dueMs;
        QPointer<QObject> context;
        Task task;
    };
    // Index in m_entries of the earliest live entry due at or before `limitMs`, or -1.
    int nextDueIndex(std::int64_t limitMs) const;
    void dropDeadEntries();

    ManualClock &m_clock;
    TaskId m_nextId = 1;
    QList<Entry> m_entries; // in scheduling order
};

} // namespace rv

/*
 * Two implementations of the delayed-task seam. QTimerScheduler keeps one parented single-shot
 * QTimer per task, tracked by id through a guarded pointer, so a destroyed context shows as a null
 * entry. ManualScheduler keeps a plain list of entries with due times and runs them only when a
 * test advances its ManualClock. Ids come from a per-scheduler counter, and in both a running task
 * may cancel or schedule others.
 */
#include "common/scheduler.h"

#include "common/clock.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace rv {

Scheduler &Scheduler::system()
{
    // Built on first use and kept until exit.
    static QTimerScheduler scheduler;
    return scheduler;
}

// ---- QTimerScheduler ----

QTimerScheduler::QTimerScheduler() = default;

QTimerScheduler::~QTimerScheduler()
{
    // Timers belong to their contexts; cut the ones still alive off from this scheduler so none
    // can call into it after it is gone (disconnect is safe from any thread).
    for (auto it = m_timers.cbegin(); it != m_timers.cend(); ++it) {
        // A null entry means the context, and its timer with it, is already gone.
        if (it.value())
            QObject::disconnect(it.value(), nullptr, nullptr, nullptr);
    }
}

Scheduler::TaskId QTimerScheduler::singleShot(int delayMs, QObject *context, Task task)
{
    Q_ASSERT(context);
    const TaskId id = m_nextId++;
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // The timer is the connection's context, so the lambda runs on the timer's thread and is
    // dropped with it.
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, task = std::move(task)] {
        // Forget the timer before the task runs: the task may cancel or schedule others.
        forget(id);
        timer->deleteLater();
        if (task)
            task();
    });
    m_timers.insert(id, timer);
    timer->start(std::max(delayMs, 0));
    return id;
}

void QTimerScheduler::cancel(TaskId id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    if (QObject *timer = it.value()) {
        static_cast<QTimer *>(timer)->stop();
        timer->deleteLater();
    }
    m_timers.erase(it);
}

void QTimerScheduler::cancelAll(const QObject *context)
{
    QList<TaskId> ids;
    // Ids are collected first because cancel() erases from the table being walked.
    for (auto it = m_timers.cbegin(); it != m_timers.cend(); ++it) {
        if (it.value() && it.value()->parent() == context)
            ids.append(it.key());
    }
    for (TaskId id : ids)
        cancel(id);
}

bool QTimerScheduler::isPending(TaskId id) const
{
    const auto it = m_timers.constFind(id);
    // An entry whose timer went with its context no longer counts as pending.
    return it != m_timers.cend() && !it.value().isNull();
}

void QTimerScheduler::forget(TaskId id)
{
    m_timers.remove(id);
    // Entries of contexts destroyed meanwhile are cleared here too, so the table stays small.
    m_timers.removeIf([](const auto &entry) { return entry.value().isNull(); });
}

// ---- ManualScheduler ----

ManualScheduler::ManualScheduler(ManualClock &clock) : m_clock(clock) {}

Scheduler::TaskId ManualScheduler::singleShot(int delayMs, QObject *context, Task task)
{
    Q_ASSERT(context);
    const TaskId id = m_nextId++;
    m_entries.append(Entry{id, m_clock.nowMs() + std::max(delayMs, 0), context, std::move(task)});
    return id;
}

void ManualScheduler::cancel(TaskId id)
{
    m_entries.removeIf([id](const Entry &entry) { return entry.id == id; });
}

void ManualScheduler::cancelAll(const QObject *context)
{
    m_entries.removeIf([context](const Entry &entry) { return entry.context == context; });
}

bool ManualScheduler::isPending(TaskId id) const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [id](const Entry &entry) { return entry.id == id && entry.context; });
}

int ManualScheduler::advanceMs(std::int64_t ms)
{
    // The end time is fixed from the clock at the call, so tasks scheduled during the step run
    // only if they fall due by then. From 1000 with tasks at 1100 and 1300, advanceMs(250) runs
    // the first at 1100, then a task it schedules for +50 at 1150, and leaves the clock at 1250.
    const std::int64_t target = m_clock.nowMs() + std::max<std::int64_t>(ms, 0);
    int ran = 0;
    for (;;) {
        dropDeadEntries();
        const int index = nextDueIndex(target);
        if (index < 0)
            break;
        // Taken out before it runs, so the task may cancel or schedule freely.
        Entry entry = m_entries.takeAt(index);
        // The clock only ever moves forward here.
        if (entry.dueMs > m_clock.nowMs())
            m_clock.setMs(entry.dueMs);
        if (entry.task)
            entry.task();
        ++ran;
    }
    m_clock.setMs(target);
    return ran;
}

int ManualScheduler::pendingCount() const
{
    return static_cast<int>(
        std::count_if(m_entries.cbegin(), m_entries.cend(), [](const Entry &entry) { return !entry.context.isNull(); }));
}

std::int64_t ManualScheduler::nextDueMs() const
{
    const int index = nextDueIndex(std::numeric_limits<std::int64_t>::max());
    return index < 0 ? -1 : m_entries.at(index).dueMs;
}

int ManualScheduler::nextDueIndex(std::int64_t limitMs) const
{
    int best = -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries.at(i);
        if (entry.context.isNull() || entry.dueMs > limitMs)
            continue;
        // Strictly earlier wins, so equal due times keep scheduling order.
        if (best < 0 || entry.dueMs < m_entries.at(best).dueMs)
            best = i;
    }
    return best;
}

void ManualScheduler::dropDeadEntries()
{
    m_entries.removeIf([](const Entry &entry) { return entry.context.isNull(); });
}

} // namespace rv

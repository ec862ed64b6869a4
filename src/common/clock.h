#pragma once

#include <QDateTime>

#include <cstdint>

namespace rv {

// Every "now" the program compares against (response time-outs, the PING watchdog, the wait for
// the rest of a payload, send spacing) reads a Clock, so tests can set time instead of sleeping.
class Clock
{
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds; only differences mean anything.
    virtual std::int64_t nowMs() const = 0;
    // Local wall time, for timestamps in logs and file names.
    virtual QDateTime wallNow() const = 0;

    // The process-wide real clock.
    static Clock &system();
};

class SystemClock final : public Clock
{
public:
    std::int64_t nowMs() const override;
    QDateTime wallNow() const override;
};

// A clock that only moves when told to.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(std::int64_t startMs = 1'000'000,
                         QDateTime wall = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)));
    std::int64_t nowMs() const override { return m_ms; }
    QDateTime wallNow() const override { return m_wall; }
    void advanceMs(std::int64_t ms);
    void setMs(std::int64_t ms);

private:
    std::int64_t m_ms;
    QDateTime m_wall;
};

} // namespace rv

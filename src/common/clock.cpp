/*
 * Provides one shared real clock and a manual clock whose milliseconds and wall time move in step
 * only when told.
 */
#include "common/clock.h"

#include <chrono>

namespace rv {

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

std::int64_t SystemClock::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QDateTime SystemClock::wallNow() const
{
    return QDateTime::currentDateTime();
}

ManualClock::ManualClock(std::int64_t startMs, QDateTime wall) : m_ms(startMs), m_wall(std::move(wall)) {}

void ManualClock::advanceMs(std::int64_t ms)
{
    m_ms += ms;
    m_wall = m_wall.addMSecs(ms);
}

void ManualClock::setMs(std::int64_t ms)
{
    // Routed through advanceMs so the wall time shifts by the same difference, backward too.
    advanceMs(ms - m_ms);
}

} // namespace rv

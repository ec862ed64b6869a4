/*
 * Computes a toast's opacity from three stored values: when the fade-in began, the opacity it
 * rises from, and the end time. The fade-out fills the last kFadeMs before the end, and an
 * animated toast shows the lower of the two ramps.
 */
#include "ui/shell/toast_timeline.h"

#include <algorithm>

namespace rv {

void ToastTimeline::start(std::int64_t nowMs, int durationMs, bool animated)
{
    m_animated = animated;
    m_inStartMs = nowMs;
    m_inFrom = 0;
    m_endMs = nowMs + std::max(0, durationMs);
}

void ToastTimeline::extend(std::int64_t nowMs, int durationMs)
{
    // Example: a toast ending at 1000 is extended at 900, where fadeOut is 100/300 ≈ 0.33. The
    // fade-in then restarts from 0.33 rather than jumping to full.
    if (m_animated && fadeOut(nowMs) < 1.0) {
        // Caught while fading out: back to full from where it is.
        m_inFrom = opacity(nowMs);
        m_inStartMs = nowMs;
    }
    m_endMs = nowMs + std::max(0, durationMs);
}

double ToastTimeline::fadeIn(std::int64_t nowMs) const
{
    const double t = static_cast<double>(nowMs - m_inStartMs) / kFadeMs;
    return m_inFrom + (1.0 - m_inFrom) * std::clamp(t, 0.0, 1.0);
}

double ToastTimeline::fadeOut(std::int64_t nowMs) const
{
    return std::clamp(static_cast<double>(m_endMs - nowMs) / kFadeMs, 0.0, 1.0);
}

double ToastTimeline::opacity(std::int64_t nowMs) const
{
    if (over(nowMs))
        return 0.0;
    if (!m_animated)
        return 1.0;
    return std::min(fadeIn(nowMs), fadeOut(nowMs));
}

int ToastTimeline::nextChangeMs(std::int64_t nowMs) const
{
    std::int64_t wait = m_endMs - nowMs;
    if (m_animated) {
        if (fadeIn(nowMs) < 1.0 || fadeOut(nowMs) < 1.0)
            wait = kFrameMs;
        else
            wait = m_endMs - kFadeMs - nowMs;
    }
    // Clamping keeps the timer period between 1 ms and a day, even when the end has passed or lies
    // far ahead.
    return static_cast<int>(std::clamp<std::int64_t>(wait, 1, 24 * 3600 * 1000));
}

} // namespace rv

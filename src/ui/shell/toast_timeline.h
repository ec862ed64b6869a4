#pragma once

#include <cstdint>

namespace rv {

// The life of one toast on a clock: it fades in, stays, fades out and ends. A pure function of
// the times it was started and extended, so the overlay reads its opacity at any moment (and a
// test sets the moment instead of waiting for it).
class ToastTimeline
{
public:
    static constexpr int kFadeMs = 300;
    // While a fade runs the overlay repaints at this period.
    static constexpr int kFrameMs = 16;

    // Starts a toast at `nowMs` that ends `durationMs` later; an animated one fades in over the
    // first kFadeMs and out over the last kFadeMs.
    void start(std::int64_t nowMs, int durationMs, bool animated);
    // The same toast again: it ends a full `durationMs` from now. A fade-in under way goes on; a
    // fade-out under way turns back to full from where it is.
    void extend(std::int64_t nowMs, int durationMs);

    double opacity(std::int64_t nowMs) const;
    bool over(std::int64_t nowMs) const { return nowMs >= m_endMs; }
    std::int64_t remainingMs(std::int64_t nowMs) const { return m_endMs > nowMs ? m_endMs - nowMs : 0; }
    // When the opacity next changes: a frame while fading, else the start of the fade-out or
    // the end. At least 1.
    int nextChangeMs(std::int64_t nowMs) const;

private:
    double fadeIn(std::int64_t nowMs) const;
    double fadeOut(std::int64_t nowMs) const;

    bool m_animated = true;
    std::int64_t m_inStartMs = 0;
    double m_inFrom = 0;
    std::int64_t m_endMs = 0;
};

} // namespace rv

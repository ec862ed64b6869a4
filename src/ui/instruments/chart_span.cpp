/*
 * Works out the window a chart shows from the width and the distance behind the newest sample that
 * the user chose, and keeps drags, zooms and paused windows within the history held.
 */
#include "ui/instruments/chart_span.h"

#include <algorithm>
#include <cmath>

namespace rv {

XRange ChartSpan::live(XRange defaultWindow, double newest) const
{
    if (!m_custom)
        return defaultWindow;
    return {newest - m_lag - m_width, newest - m_lag};
}

void ChartSpan::userMovedLive(XRange before, XRange after, double oldest, double newest)
{
    const double held = std::max(newest - oldest, kMinimumWidth);
    // A change of width beyond rounding noise counts as a zoom; the first move away from the
    // default window takes its width even when it is a drag.
    const bool zoom = std::fabs(after.size() - before.size()) > 1e-9 * std::max(1.0, before.size());
    if (zoom || !m_custom)
        m_width = std::clamp(after.size(), kMinimumWidth, held);
    // The distance is bounded by the history held: with 1000 held and width 300 it is at most 700.
    if (!zoom)
        m_lag = std::clamp(newest - after.upper, 0.0, std::max(0.0, held - m_width));
    m_custom = true;
}

void ChartSpan::reset()
{
    m_custom = false;
    m_width = 0.0;
    m_lag = 0.0;
}

XRange ChartSpan::clampPaused(XRange wanted, double oldest, double newest)
{
    const double held = std::max(newest - oldest, kMinimumWidth);
    const double width = std::clamp(wanted.size(), kMinimumWidth, held);
    const double centre = (wanted.lower + wanted.upper) / 2.0;
    double lower = centre - width / 2.0;
    // Example: history [0, 1000] and wanted [900, 1100] keep width 200, and the window moves to
    // [800, 1000].
    lower = std::clamp(lower, oldest, std::max(oldest, newest - width));
    return {lower, lower + width};
}

} // namespace rv

#pragma once

namespace rv {

// A stretch of the horizontal axis, in sample numbers.
struct XRange
{
    double lower = 0.0;
    double upper = 1.0;
    double size() const { return upper - lower; }
    bool operator==(const XRange &) const = default;
};

// Where a time-line chart's horizontal window lies, without any drawing.
//
// Live, the chart follows the newest data. Until the user zooms or drags it shows the newest
// points it keeps (the default window); after that it keeps the width the user chose and the
// distance behind the newest sample the user dragged it to, so that the next redraw does not
// throw the choice away: a wheel changes the width and leaves the distance, a drag changes the
// distance and leaves the width. Paused, the window goes wherever the user takes it within the
// history held. A reset (double-click) returns to the default window, or to the whole history
// when paused.
class ChartSpan
{
public:
    static constexpr double kMinimumWidth = 8.0;

    bool isDefault() const { return !m_custom; }
    double width() const { return m_width; }
    double lag() const { return m_lag; }

    // The window to show live: `defaultWindow` until the user has chosen one, else the chosen
    // width ending the chosen distance before `newest`.
    XRange live(XRange defaultWindow, double newest) const;
    // The user took the live window from `before` to `after` while samples [oldest, newest] were
    // held: a change of width is a zoom, else a drag. Both are bounded by what is held.
    void userMovedLive(XRange before, XRange after, double oldest, double newest);
    // Back to the newest data, keeping the chosen width.
    void toLiveEdge() { m_lag = 0.0; }
    void reset();

    // Where a paused window taken to `wanted` lies within the history [oldest, newest]: as wide as
    // asked but at least kMinimumWidth and at most the whole history, moved inside it.
    static XRange clampPaused(XRange wanted, double oldest, double newest);

private:
    bool m_custom = false;
    double m_width = 0.0;
    double m_lag = 0.0;
};

} // namespace rv

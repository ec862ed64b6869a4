#pragma once

#include "ui/instruments/timeline_state.h"

#include <cstdint>
#include <vector>

namespace rv {

// What a time-line chart last put on screen, as far as it can be seen: the points of each series
// relative to the window's start, the window's width and the vertical range. The horizontal axis
// carries no labels, so a window that has moved on over the same values paints the very same
// picture, and a chart that knows this need not paint it again. A flat series is a straight line
// from its first point to its last whatever lies between: a motor standing still streams the
// same readings over and over, and the status records' sample numbers leave gaps between them
// that move along the window without changing the line.
class ChartPicture
{
public:
    // Takes the picture `state` shows now; true when it differs from the one taken before (the
    // first one always does).
    bool changedTo(const TimeLineChartState &state);
    // The next picture counts as new whatever it shows (the graphs were built anew).
    void forget() { m_valid = false; }

private:
    struct Line
    {
        TimeSeriesPoints points; // times relative to the window's start
        bool flat = false;       // every value the same
    };
    static bool isFlat(const TimeSeriesPoints &points);
    static bool sameLine(const TimeSeriesPoints &now, std::int64_t start, std::int64_t width, const Line &before,
                         std::int64_t widthBefore);

    bool m_valid = false;
    std::int64_t m_width = 0;
    ValueRange m_range;
    std::vector<Line> m_lines;
};

} // namespace rv

// When a time-line chart's next picture is the one already on screen.
#include "ui/instruments/chart_picture.h"

#include <gtest/gtest.h>

#include <functional>

namespace rv {
namespace {

// Two series over the samples first..first+n-1 (times stepping by `step`), values from `value`.
TimeLineChartState stateOf(std::int64_t first, int n, const std::function<double(std::int64_t)> &value,
                           std::int64_t step = 1)
{
    // Both series are named a and b and get the same points; updateWindow is called last so the
    // state's window spans the points just added.
    TimeLineChartState state;
    state.updateSeries({QStringLiteral("a"), QStringLiteral("b")});
    TimeSeriesPoints points;
    for (int k = 0; k < n; ++k)
        points.push_back({first + k * step, value(k)});
    state.appendSeriesData({points, points});
    state.updateWindow();
    return state;
}

TEST(ChartPicture, aNewPictureOnlyWhereTheLinesOrTheAxisChange)
{
    const auto flat = [](std::int64_t) { return 0.25; };
    // A sawtooth of period 10: shifting the start by any multiple of 10 samples repeats the same
    // shape inside the window.
    const auto saw = [](std::int64_t k) { return static_cast<double>(k % 10); };
    struct Case
    {
        const char *what;
        TimeLineChartState before;
        TimeLineChartState after;
        bool changed;
    } const cases[] = {
        {"the same flat line further on", stateOf(0, 200, flat), stateOf(700, 200, flat), false},
        {"a flat line with gaps in its sample numbers", stateOf(0, 200, flat), stateOf(500, 120, flat, 2), false},
        {"a flat line at another value", stateOf(0, 200, flat), stateOf(16, 200, [](std::int64_t) { return 0.5; }), true},
        {"the same wave a whole period further on", stateOf(0, 200, saw), stateOf(30, 200, saw), false},
        {"the wave moved by part of a period", stateOf(0, 200, saw), stateOf(3, 200, [saw](std::int64_t k) { return saw(k + 3); }), true},
        {"the same values over a wider window", stateOf(0, 200, saw), stateOf(0, 200, saw, 2), true},
        {"one value differs", stateOf(0, 200, saw),
         stateOf(10, 200, [saw](std::int64_t k) { return k == 150 ? 4.5 : saw(k); }), true},
        {"fewer points", stateOf(0, 200, saw), stateOf(0, 100, saw), true},
    };
    // Each case starts from a fresh ChartPicture, so the first call always counts as new and the
    // comparison is between before and after only.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChartPicture picture;
        EXPECT_TRUE(picture.changedTo(c.before)) << "the first picture is always new";
        EXPECT_FALSE(picture.changedTo(c.before)) << "the same again is not";
        // The picture follows the shape relative to the window. With the partial shift, sample 3 +
        // k gets (k + 3) % 10, the same value sample 3 + k had before, yet the window now starts
        // at 3, so the line sits three samples earlier on screen and the picture changes.
        EXPECT_EQ(picture.changedTo(c.after), c.changed);
    }

    ChartPicture picture;
    const TimeLineChartState state = stateOf(0, 200, flat);
    picture.changedTo(state);
    // After forget there is no remembered picture, so an identical state counts as new again.
    picture.forget();
    EXPECT_TRUE(picture.changedTo(state)) << "graphs built anew are painted whatever they show";

    TimeLineChartState renamed = stateOf(0, 200, flat);
    // A third name changes the number of series, which alone makes the next picture new.
    renamed.updateSeries({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_TRUE(picture.changedTo(renamed)) << "another number of series";
}

} // namespace
} // namespace rv

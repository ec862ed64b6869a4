// The review's visible range: every zoom, pan and key lands inside the recording, at least the
// minimum span wide; and the axis labels in seconds or samples.
#include "recording/review_viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using rv::ReviewTimeAxis;
using rv::ReviewViewport;

namespace {

// Quiet NaN handed to setRange, zoomAt and the time axis; each is expected to refuse it and leave
// things as they were.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One viewport step: a recording of rows samples is first set to show from..to, then step runs,
// and the range must come out as wantFrom..wantTo.
struct ViewCase
{
    const char *what;
    qint64 rows;
    double from, to; // shown before the step
    std::function<void(ReviewViewport &)> step;
    double wantFrom, wantTo;
};

} // namespace

TEST(ReviewViewport, stepsLandInsideTheRecording)
{
    using V = ReviewViewport;
    // The minimum span here is 8 samples. 500..502 grows about its middle 501 to 497..505.
    // 999..1000 grows to 995.5..1003.5 and then moves back inside as 992..1000. Zoom keeps the
    // anchor's screen fraction: 150 sits halfway in 100..200, so factor 1.25 gives span 80 and
    // 110..190. Factor 10 at 105 would give span 1, which is held at 8 as 101..109.
    const ViewCase cases[] = {
        {"a new recording shows all", 1000, 0, 1000, [](V &) {}, 0, 1000},
        {"range inside", 1000, 0, 1000, [](V &v) { v.setRange(100, 200); }, 100, 200},
        {"range given backwards", 1000, 0, 1000, [](V &v) { v.setRange(200, 100); }, 100, 200},
        {"range before the start moves in", 1000, 0, 1000, [](V &v) { v.setRange(-50, 50); }, 0, 100},
        {"range past the end moves in", 1000, 0, 1000, [](V &v) { v.setRange(950, 1100); }, 850, 1000},
        {"range wider than the recording", 1000, 0, 1000, [](V &v) { v.setRange(-10, 2000); }, 0, 1000},
        {"range narrower than the minimum widens about its middle", 1000, 0, 1000, [](V &v) { v.setRange(500, 502); }, 497, 505},
        {"narrow range at the very end", 1000, 0, 1000, [](V &v) { v.setRange(999, 1000); }, 992, 1000},
        {"narrow range at the very start", 1000, 0, 1000, [](V &v) { v.setRange(0, 1); }, 0, 8},
        {"recording shorter than the minimum span shows whole", 5, 0, 5, [](V &v) { v.setRange(1, 2); }, 0, 5},
        {"range of NaN is refused", 1000, 100, 200, [](V &v) { v.setRange(kNaN, 5); }, 100, 200},
        {"zoom in about the middle", 1000, 0, 1000, [](V &v) { v.zoomAt(500, 2); }, 250, 750},
        {"zoom in at the start", 1000, 0, 1000, [](V &v) { v.zoomAt(0, 2); }, 0, 500},
        {"zoom keeps the anchor's place on screen", 1000, 100, 200, [](V &v) { v.zoomAt(150, 1.25); }, 110, 190},
        {"zoom in stops at the minimum span", 1000, 100, 110, [](V &v) { v.zoomAt(105, 10); }, 101, 109},
        {"zoom out stops at the whole recording", 1000, 100, 200, [](V &v) { v.zoomAt(150, 0.001); }, 0, 1000},
        {"zoom out at the end stays inside", 1000, 900, 1000, [](V &v) { v.zoomAt(1000, 0.5); }, 800, 1000},
        {"zoom by zero is refused", 1000, 100, 200, [](V &v) { v.zoomAt(150, 0); }, 100, 200},
        {"zoom at NaN is refused", 1000, 100, 200, [](V &v) { v.zoomAt(kNaN, 2); }, 100, 200},
        {"pan later", 1000, 100, 200, [](V &v) { v.panBy(50); }, 150, 250},
        {"pan past the end stops there", 1000, 100, 200, [](V &v) { v.panBy(5000); }, 900, 1000},
        {"pan before the start stops there", 1000, 100, 200, [](V &v) { v.panBy(-5000); }, 0, 100},
        {"Home keeps the span", 1000, 300, 400, [](V &v) { v.toStart(); }, 0, 100},
        {"End keeps the span", 1000, 300, 400, [](V &v) { v.toEnd(); }, 900, 1000},
        {"show all", 1000, 300, 400, [](V &v) { v.showAll(); }, 0, 1000},
        {"an empty recording has nothing to show", 0, 0, 0, [](V &v) { v.zoomAt(0, 2); v.panBy(10); v.toEnd(); }, 0, 0},
    };
    for (const ViewCase &c : cases) {
        SCOPED_TRACE(c.what);
        ReviewViewport v(c.rows);
        // The starting range goes through setRange too, so it is already clamped before the step;
        // the empty recording case starts at 0..0.
        v.setRange(c.from, c.to);
        c.step(v);
        EXPECT_DOUBLE_EQ(v.from(), c.wantFrom);
        EXPECT_DOUBLE_EQ(v.to(), c.wantTo);
        // showsAll must hold exactly when the result covers 0..rows, which for the empty recording
        // is 0..0.
        EXPECT_EQ(v.showsAll(), c.wantFrom <= 0 && c.wantTo >= double(c.rows));
    }
}

TEST(ReviewViewport, pixelsAndSamplesMapBothWays)
{
    ReviewViewport v(1000);
    v.setRange(100, 200);
    // sampleAt maps a pixel of a 1000-pixel width linearly onto 100..200, so pixel 500 gives 100 +
    // 0.5 * 100 = 150. pixelOf inverts it, so 175 gives 0.75 * 1000 = 750.
    EXPECT_DOUBLE_EQ(v.sampleAt(0, 1000), 100);
    EXPECT_DOUBLE_EQ(v.sampleAt(500, 1000), 150);
    EXPECT_DOUBLE_EQ(v.sampleAt(1000, 1000), 200);
    EXPECT_DOUBLE_EQ(v.pixelOf(175, 1000), 750);
    // A round trip from pixel to sample and back to pixel, fractional pixels included, must return
    // within 1e-9.
    for (double x : {0.0, 1.5, 333.0, 999.0})
        EXPECT_NEAR(v.pixelOf(v.sampleAt(x, 1000), 1000), x, 1e-9);
}

TEST(ReviewTimeAxis, secondsAndLabels)
{
    // At 1000 samples per second, 500 samples are 0.5 s, and 0.5 s maps back to 500 samples.
    const ReviewTimeAxis rated(1000.0);
    EXPECT_DOUBLE_EQ(rated.secondsOf(500), 0.5);
    EXPECT_DOUBLE_EQ(rated.sampleOf(0.5), 500);
    // A rate of zero, below zero, NaN or infinity gives an axis without seconds, and its secondsOf
    // yields NaN rather than a number.
    for (double bad : {0.0, -5.0, kNaN, std::numeric_limits<double>::infinity()}) {
        const ReviewTimeAxis axis(bad);
        EXPECT_FALSE(axis.hasSeconds()) << bad;
        EXPECT_TRUE(std::isnan(axis.secondsOf(10)));
    }
    // A default axis has no rate, so seconds cannot be turned into samples either.
    EXPECT_TRUE(std::isnan(ReviewTimeAxis().sampleOf(1)));

    struct Label
    {
        std::optional<double> rate;
        double sample, span;
        const char *want;
    };
    // The span, not the sample, chooses unit and decimals: the same 20-sample span gives
    // milliseconds at 12.5 but seconds with four decimals at 30012.5.
    const Label labels[] = {
        {1000.0, 12.5, 20, "12.5 ms"},     // a 20 ms span: milliseconds, tenths
        {1000.0, 30012.5, 20, "30.0125 s"}, // the same span 30 s in: seconds, to the tenth of a ms
        {1000.0, 3200, 3000, "3.20 s"},    // a 3 s span: seconds, hundredths
        {1000.0, 150000, 300000, "150 s"}, // five minutes: whole seconds
        {1000.0, -1e-4, 1000, "0.00 s"},   // never "-0.00"
        {std::nullopt, 1234, 5000, "1234"},
        {std::nullopt, 12.5, 8, "12.5"},   // zoomed to a few samples: tenths
    };
    // A missing rate labels plain sample numbers without a unit.
    for (const Label &l : labels)
        EXPECT_EQ(ReviewTimeAxis(l.rate).label(l.sample, l.span), QString::fromUtf8(l.want)) << l.want;
}

// The time-line chart's bookkeeping: when it redraws, when and how it trims, where its window is.
#include "ui/instruments/timeline_state.h"

#include <gtest/gtest.h>

namespace rv {
namespace {

// `n` consecutive points from sample number `first`, with values offset by `valueBase`.
TimeSeriesPoints run(std::int64_t first, int n, double valueBase = 0)
{
    // Each value is valueBase plus its own sample number, so a point read back shows which sample
    // it came from.
    TimeSeriesPoints out;
    for (int i = 0; i < n; ++i)
        out.push_back({first + i, valueBase + static_cast<double>(first + i)});
    return out;
}

TEST(TimeLineChartState, startsWithOneUnnamedEmptySeriesAndTheFirstWindow)
{
    // A state that was never given names or data.
    const TimeLineChartState s;
    ASSERT_EQ(s.seriesList().size(), 1u);
    EXPECT_TRUE(s.seriesList()[0].name.isEmpty());
    EXPECT_TRUE(s.seriesList()[0].points.empty());
    EXPECT_EQ(s.appendedCount(), 0);
    EXPECT_EQ(s.lastRedrawCount(), 0);
    EXPECT_EQ(s.domainStart(), 0);
    // Before any point arrives, the window runs from 0 to 200.
    EXPECT_EQ(s.domainEnd(), 200);
}

TEST(TimeLineChartState, redrawsOnlyOnceTheFirstSeriesHasGrownByMoreThanTwo)
{
    struct Case
    {
        const char *what;
        std::vector<int> packetSizes; // points per append
        std::vector<bool> redraws;    // expected result of each append
    };
    const Case cases[] = {
        {"single points redraw at the 3rd, 6th, 9th", {1, 1, 1, 1, 1, 1, 1, 1, 1},
         {false, false, true, false, false, true, false, false, true}},
        {"a packet of 16 redraws once", {16}, {true}},
        {"pairs redraw at 4, 8 (moved by 4 each time)", {2, 2, 2, 2}, {false, true, false, true}},
        {"three at once redraw, two do not", {3, 2, 3}, {true, false, true}},
        {"an empty first list appends nothing and counts nothing", {0, 0, 2, 0}, {false, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TimeLineChartState s;
        s.updateSeries({QStringLiteral("A"), QStringLiteral("B")});
        std::int64_t t = 0;
        // A redraw happens only when series 0 has grown by more than two since the last redraw.
        // Pairs give 2 (no) then 4 (yes); 3, 2, 3 give 3 (yes), 2 (no), then 5 since that redraw
        // (yes); zeros followed by one pair never get past 2.
        for (std::size_t i = 0; i < c.packetSizes.size(); ++i) {
            const int n = c.packetSizes[i];
            EXPECT_EQ(s.appendSeriesData({run(t, n), run(t, n)}), c.redraws[i]) << "append " << i;
            t += n;
        }
        // The appended count is the total of series 0's points, whether or not a redraw followed.
        EXPECT_EQ(s.appendedCount(), t);
    }
}

TEST(TimeLineChartState, keepsTheNewest200PerSeriesAndSpansSeries0StartToSeries1End)
{
    TimeLineChartState s;
    s.updateSeries({QStringLiteral("IQ"), QStringLiteral("ID"), QStringLiteral("IQref")});
    // 250 points in packets of 10; series 1 runs 1000 samples ahead, series 2 has 5 per packet,
    // so reading the wrong series or the wrong end shows in the window.
    for (int p = 0; p < 25; ++p)
        s.appendSeriesData({run(p * 10, 10), run(1000 + p * 10, 10), run(p * 5, 5)});

    ASSERT_EQ(s.seriesList().size(), 3u);
    EXPECT_EQ(s.seriesList()[0].points.size(), 200u);
    EXPECT_EQ(s.seriesList()[1].points.size(), 200u);
    EXPECT_EQ(s.seriesList()[2].points.size(), 125u);
    EXPECT_EQ(s.seriesList()[0].points.front().time, 50);
    EXPECT_EQ(s.seriesList()[0].points.back().time, 249);
    EXPECT_EQ(s.domainStart(), 50);
    EXPECT_EQ(s.domainEnd(), 1249);
    EXPECT_EQ(s.lastRedrawCount(), 250);
}

TEST(TimeLineChartState, trimsOnlyAtARedraw)
{
    TimeLineChartState s;
    s.updateSeries({QStringLiteral("A"), QStringLiteral("B")});
    // 200 points at once are more than two, so this append redraws.
    s.appendSeriesData({run(0, 200), run(0, 200)}); // redraw, nothing to trim yet
    s.appendSeriesData({run(200, 1), run(200, 1)});
    s.appendSeriesData({run(201, 1), run(201, 1)});
    // Two single points make 202 in series 0 without a redraw, so nothing has been trimmed and the
    // window still ends at 199.
    EXPECT_EQ(s.seriesList()[0].points.size(), 202u) << "points wait for the next redraw";
    EXPECT_EQ(s.domainEnd(), 199);
    // The third single point brings the growth to 3, so the chart redraws, trims to the newest 200
    // (3..202) and moves the window with it.
    EXPECT_TRUE(s.appendSeriesData({run(202, 1), run(202, 1)}));
    EXPECT_EQ(s.seriesList()[0].points.size(), 200u);
    EXPECT_EQ(s.domainStart(), 3);
    EXPECT_EQ(s.domainEnd(), 202);
}

TEST(TimeLineChartState, newSeriesDropThePointsButKeepTheCounters)
{
    TimeLineChartState s;
    s.updateSeries({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    s.appendSeriesData({run(0, 4), run(0, 4), run(0, 4)});
    // Renaming replaces the series and their points, but the appended and redraw counters keep 4.
    s.updateSeries({QStringLiteral("SPD"), QStringLiteral("SPDref")});
    EXPECT_EQ(s.appendedCount(), 4);
    EXPECT_EQ(s.lastRedrawCount(), 4);

    // Extra lists are ignored: only the two series take points.
    s.appendSeriesData({run(4, 3), run(4, 3), run(4, 3)});
    ASSERT_EQ(s.seriesList().size(), 2u);
    EXPECT_EQ(s.seriesList()[0].name, QStringLiteral("SPD"));
    EXPECT_EQ(s.seriesList()[0].points.size(), 3u);
    EXPECT_EQ(s.seriesList()[1].points.size(), 3u);
    // Three more points in series 0 take the appended count from 4 to 7.
    EXPECT_EQ(s.appendedCount(), 7);

    // Fewer lists than series: the series without a list just gets nothing.
    s.appendSeriesData({run(7, 3)});
    EXPECT_EQ(s.seriesList()[0].points.size(), 6u);
    EXPECT_EQ(s.seriesList()[1].points.size(), 3u);
}

TEST(TimeLineChartState, windowWithFewerThanTwoSeriesComesFromTheSeriesThatHavePoints)
{
    struct Case
    {
        const char *what;
        QStringList names;
        std::vector<TimeSeriesPoints> lists;
        std::int64_t start, end;
    };
    const Case cases[] = {
        {"the initial single series", {QString()}, {run(10, 3)}, 10, 12},
        {"one named series", {QStringLiteral("A")}, {run(5, 20)}, 5, 24},
        {"series 1 still empty", {QStringLiteral("A"), QStringLiteral("B")}, {run(0, 3), {}}, 0, 2},
        {"series 0 empty, 1 has points", {QStringLiteral("A"), QStringLiteral("B")}, {run(0, 0), run(7, 3)}, 7, 9},
        {"a one-point window is widened by 1", {QStringLiteral("A")}, {TimeSeriesPoints(3, {42, 1.0})}, 42, 43},
        {"series 1 ends before series 0 starts", {QStringLiteral("A"), QStringLiteral("B")},
         {run(100, 3), run(0, 3)}, 100, 101},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TimeLineChartState s;
        s.updateSeries(c.names);
        // Short first lists do not redraw by themselves; the window update is what is checked.
        s.appendSeriesData(c.lists);
        // If the end would not come after the start, the window becomes start..start + 1. Three
        // points all at 42 give 42..43, and series 1 ending at 2 while series 0 starts at 100
        // gives 100..101.
        s.updateWindow();
        EXPECT_EQ(s.domainStart(), c.start);
        EXPECT_EQ(s.domainEnd(), c.end);
    }
}

TEST(TimeLineChartState, aChartWithoutPointsKeepsAWindowOfPositiveWidth)
{
    TimeLineChartState s;
    // With no series at all, appending nothing reports no redraw, and the window must still have
    // positive width.
    s.updateSeries({});
    EXPECT_FALSE(s.appendSeriesData({}));
    s.updateWindow();
    EXPECT_LT(s.domainStart(), s.domainEnd());
    s.updateSeries({QStringLiteral("A"), QStringLiteral("B")});
    s.updateWindow();
    EXPECT_LT(s.domainStart(), s.domainEnd());
}

TEST(TimeLineChartState, valueRangeCoversEveryPointWithAMargin)
{
    TimeLineChartState s;
    s.updateSeries({QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_LT(s.valueRange().lower, s.valueRange().upper) << "empty chart";
    // The NaN in series 0 is skipped, so the range is set by -3 and 10 alone.
    s.appendSeriesData({{{0, -3.0}, {1, 2.0}, {2, std::numeric_limits<double>::quiet_NaN()}},
                        {{0, 10.0}, {1, 0.5}, {2, 1.0}}});
    const ValueRange r = s.valueRange();
    EXPECT_LT(r.lower, -3.0);
    EXPECT_GT(r.upper, 10.0);
    // The margin stays under one unit at either end for this data.
    EXPECT_GT(r.lower, -4.0);
    EXPECT_LT(r.upper, 11.0);

    TimeLineChartState flat;
    flat.updateSeries({QStringLiteral("A")});
    flat.appendSeriesData({run(0, 3, -1.0)});
    // Renaming again drops the -1, 0 and 1 points, so only the three 5s remain and the range must
    // still open around that single value.
    flat.updateSeries({QStringLiteral("A")});
    flat.appendSeriesData({{{0, 5.0}, {1, 5.0}, {2, 5.0}}});
    EXPECT_LT(flat.valueRange().lower, 5.0);
    EXPECT_GT(flat.valueRange().upper, 5.0);
}

} // namespace
} // namespace rv

// The minute a live chart keeps behind its newest points, what is drawn of it, and where the
// chart's horizontal window goes when the user zooms and drags it.
#include "ui/instruments/chart_history.h"
#include "ui/instruments/chart_span.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace rv {
namespace {

// Two series over samples first..first+n-1: the sample number and its negation.
std::vector<TimeSeriesPoints> packet(std::int64_t first, int n)
{
    std::vector<TimeSeriesPoints> lists(2);
    for (int k = 0; k < n; ++k) {
        lists[0].push_back({first + k, static_cast<double>(first + k)});
        lists[1].push_back({first + k, -static_cast<double>(first + k)});
    }
    return lists;
}

// Every row read back: sample numbers and both series' values.
void expectRows(const ChartHistory &h, std::int64_t firstSample, std::int64_t rows)
{
    ASSERT_EQ(h.rows(), rows);
    for (std::int64_t r = 0; r < rows; ++r) {
        ASSERT_EQ(h.sampleAt(r), firstSample + r) << "row " << r;
        ASSERT_EQ(h.valueAt(0, r), static_cast<double>(firstSample + r)) << "row " << r;
        ASSERT_EQ(h.valueAt(1, r), -static_cast<double>(firstSample + r)) << "row " << r;
    }
}

TEST(ChartHistory, keepsEveryRowAcrossBlocksAndDropsByArrivalAfterAMinute)
{
    ChartHistory h(2);
    // 3.5 blocks' worth in packets of 16, one packet a millisecond.
    const int packets = static_cast<int>(ChartHistory::kBlockRows * 7 / 2 / 16);
    for (int p = 0; p < packets; ++p)
        h.append(packet(p * 16, 16), p);
    expectRows(h, 0, packets * 16);
    EXPECT_EQ(h.lastSample(), packets * 16 - 1);

    // Arrival times decide: a packet goes once it is more than a minute old, not before.
    struct Case
    {
        const char *what;
        std::int64_t nowMs;
        std::int64_t firstSample; // of what is kept afterwards
    } const cases[] = {
        {"all younger than a minute", ChartHistory::kKeepMs, 0},
        {"the first packet just over a minute old", ChartHistory::kKeepMs + 1, 16},
        {"a hundred packets gone", ChartHistory::kKeepMs + 100, 1600},
    };
    std::int64_t sample = packets * 16;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        h.append(packet(sample, 1), c.nowMs);
        ++sample;
        EXPECT_EQ(h.firstSample(), c.firstSample);
        EXPECT_EQ(h.lastSample(), sample - 1);
        EXPECT_EQ(h.rows(), sample - c.firstSample);
    }
    // A silence of over a minute leaves only the packet that ends it.
    h.append(packet(sample, 3), 10 * ChartHistory::kKeepMs);
    expectRows(h, sample, 3);
}

TEST(ChartHistory, memoryFollowsTheRateAndStaysBoundedHoweverLongItRuns)
{
    // 5,500 samples a second in packets of 11 (500 packets a second) for three minutes.
    ChartHistory h(4);
    std::vector<TimeSeriesPoints> lists(4);
    std::size_t afterOneMinute = 0;
    std::int64_t sample = 0;
    for (std::int64_t ms = 0; ms < 180'000; ms += 2) {
        for (auto &list : lists) {
            list.clear();
            for (int k = 0; k < 11; ++k)
                list.push_back({sample + k, 1.0});
        }
        h.append(lists, ms);
        sample += 11;
        if (ms == 61'000)
            afterOneMinute = h.bytes();
    }
    EXPECT_NEAR(static_cast<double>(h.rows()), 60.0 * 5500, 5500 * 0.01);
    // Values as floats (4 series x 4 bytes a row), one block of slack, a record per packet.
    const double rowsKept = 60.0 * 5500;
    const double bound = (rowsKept + 2 * ChartHistory::kBlockRows) * 4 * sizeof(float) + 60 * 500 * 24.0;
    EXPECT_LT(static_cast<double>(h.bytes()), bound);
    EXPECT_LE(h.bytes(), afterOneMinute + 2 * ChartHistory::kBlockRows * 4 * sizeof(float)) << "no growth after a minute";
}

TEST(ChartHistory, neverHoldsMoreThanItsRowLimit)
{
    ChartHistory h(1);
    std::vector<TimeSeriesPoints> lists(1);
    const std::int64_t total = ChartHistory::kMaxRows + 5000 - (ChartHistory::kMaxRows + 5000) % 1000;
    for (std::int64_t s = 0; s < total; s += 1000) {
        lists[0].clear();
        for (int k = 0; k < 1000; ++k)
            lists[0].push_back({s + k, 0.5});
        h.append(lists, 0); // all within the minute
    }
    EXPECT_EQ(h.rows(), ChartHistory::kMaxRows);
    EXPECT_EQ(h.firstSample(), total - ChartHistory::kMaxRows);
    EXPECT_LE(h.bytes(), static_cast<std::size_t>(ChartHistory::kMaxRows + 2 * ChartHistory::kBlockRows) * sizeof(float)
                             + static_cast<std::size_t>(total / 1000 + 1) * 24);
}

TEST(ChartHistory, sampleNumbersWithGapsShortListsAndARestartedCount)
{
    ChartHistory h(2);
    h.append(packet(100, 4), 0);                      // 100..103
    h.append(packet(110, 2), 1);                      // a gap (the chart was hidden)
    h.append({{{120, 1.0}, {121, 2.0}, {125, 3.0}}, {{120, 9.0}}}, 2); // a gap inside; series 1 short
    ASSERT_EQ(h.rows(), 9);
    const std::int64_t samples[] = {100, 101, 102, 103, 110, 111, 120, 121, 125};
    for (std::int64_t r = 0; r < 9; ++r)
        EXPECT_EQ(h.sampleAt(r), samples[r]) << "row " << r;
    EXPECT_EQ(h.valueAt(1, 6), 9.0);
    EXPECT_TRUE(std::isnan(h.valueAt(1, 7))) << "a value missing from a short list is a gap, not 0";

    struct Case
    {
        double sample;
        std::int64_t row;
    } const cases[] = {{0, 0}, {100, 0}, {102.5, 3}, {104, 4}, {110, 4}, {112, 6}, {121, 7}, {122, 8}, {126, 9}};
    for (const Case &c : cases)
        EXPECT_EQ(h.rowAtOrAfter(c.sample), c.row) << "sample " << c.sample;

    // The link counting from 0 again: the old rows would draw on top of the new ones.
    h.append(packet(0, 5), 3);
    EXPECT_EQ(h.rows(), 5);
    EXPECT_EQ(h.firstSample(), 0);
}

// Column c's lowest and highest value, from every row, for comparison with the drawn points.
MinMax bruteForce(const std::vector<double> &values, std::int64_t a, std::int64_t b)
{
    MinMax m{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    for (std::int64_t r = a; r < b; ++r) {
        const double v = values[static_cast<std::size_t>(r)];
        if (std::isnan(v))
            continue;
        m.min = m.empty() ? v : std::min(m.min, v);
        m.max = m.empty() ? v : std::max(m.max, v);
    }
    return m;
}

TEST(ChartHistory, drawnPointsAreTheRowsWhenFewElseEveryColumnsLowestAndHighest)
{
    // Random values (floats, as kept) with a few gaps, over packets of 16 with a hole in the samples.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-50, 50);
    ChartHistory live(1);
    std::vector<double> values;
    std::vector<std::int64_t> samples;
    std::int64_t s = 1000;
    for (int p = 0; p < 3000; ++p, s += 16) {
        if (p == 1500)
            s += 5000;
        std::vector<TimeSeriesPoints> lists(1);
        for (int k = 0; k < 16; ++k) {
            const double v = (p * 16 + k) % 997 == 0 ? std::numeric_limits<double>::quiet_NaN() : value(random);
            lists[0].push_back({s + k, v});
            values.push_back(v);
            samples.push_back(s + k);
        }
        live.append(lists, 0);
    }
    const FrozenHistory frozen(live);
    ASSERT_EQ(frozen.rows(), 48000);
    EXPECT_EQ(frozen.firstSample(), 1000);

    struct Case
    {
        const char *what;
        double from, to;
        int width;
        bool decimated;
    } const cases[] = {
        {"everything over 300 columns", 0, 1e9, 300, true},
        {"across the hole", 20000, 40000, 123, true},
        {"a few rows", 5000.5, 5100, 300, false},
        {"rows at two per column", 5000, 5599, 300, false},
        {"nothing held there", 0, 500, 300, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PlotPoints fromLive;
        PlotPoints fromFrozen;
        live.plotPoints(0, c.from, c.to, c.width, fromLive);
        frozen.plotPoints(0, c.from, c.to, c.width, fromFrozen);
        EXPECT_EQ(fromLive.decimated, c.decimated);
        // The live ring and the frozen copy with its pyramid draw the very same points.
        ASSERT_EQ(fromLive.x, fromFrozen.x);
        ASSERT_EQ(fromLive.y.size(), fromFrozen.y.size());
        for (std::size_t k = 0; k < fromLive.y.size(); ++k)
            ASSERT_TRUE(fromLive.y[k] == fromFrozen.y[k] || (std::isnan(fromLive.y[k]) && std::isnan(fromFrozen.y[k])));

        const auto a = std::lower_bound(samples.begin(), samples.end(), c.from) - samples.begin();
        const auto b = std::upper_bound(samples.begin(), samples.end(), static_cast<std::int64_t>(c.to)) - samples.begin();
        if (!c.decimated) {
            // The rows in the range, plus one either side to lead the line to the edges.
            const auto first = std::max<std::ptrdiff_t>(a - 1, 0);
            const auto last = std::min<std::ptrdiff_t>(b + 1, static_cast<std::ptrdiff_t>(samples.size()));
            ASSERT_EQ(fromLive.x.size(), static_cast<std::size_t>(last - first));
            for (auto r = first; r < last; ++r)
                EXPECT_EQ(fromLive.x[static_cast<std::size_t>(r - first)], static_cast<double>(samples[static_cast<std::size_t>(r)]));
            continue;
        }
        EXPECT_LE(fromLive.x.size(), static_cast<std::size_t>(2 * c.width + 2));
        // Column by column, the lowest and highest of its rows, whatever the pyramid did.
        std::size_t k = a > 0 ? 1 : 0;
        for (int col = 0; col < c.width; ++col) {
            const auto ca = MinMaxPyramid::columnStart(a, b, c.width, col);
            const auto cb = MinMaxPyramid::columnStart(a, b, c.width, col + 1);
            const MinMax want = bruteForce(values, ca, cb);
            ASSERT_LT(k, fromLive.y.size());
            EXPECT_EQ(fromLive.x[k], static_cast<double>(samples[static_cast<std::size_t>(ca)]));
            if (want.empty()) {
                EXPECT_TRUE(std::isnan(fromLive.y[k++])) << "column " << col;
                continue;
            }
            EXPECT_EQ(fromLive.y[k++], want.min) << "column " << col;
            if (want.max != want.min)
                EXPECT_EQ(fromLive.y[k++], want.max) << "column " << col;
        }
        const MinMax all = bruteForce(values, a, b);
        const MinMax extent = fromLive.extentWithin(c.from, c.to);
        EXPECT_EQ(extent.min, all.min);
        EXPECT_EQ(extent.max, all.max);
    }
}

TEST(ChartSpan, liveWindowKeepsTheChosenWidthAndDistanceBehindTheNewestSample)
{
    struct Step
    {
        XRange before, after; // what the user did to the window
    };
    struct Case
    {
        const char *what;
        std::vector<Step> steps;
        XRange shownAt2000; // the window once the newest sample is 2000
        bool isDefault;
    } const cases[] = {
        {"untouched: the newest 200", {}, {1801, 2000}, true},
        {"zoomed out to 800 samples", {{{800, 999}, {500, 1300}}}, {1200, 2000}, false},
        {"zoomed in to 50", {{{800, 999}, {900, 950}}}, {1950, 2000}, false},
        {"dragged 300 back", {{{800, 999}, {500, 699}}}, {1501, 1700}, false},
        {"dragged past the newest sample", {{{800, 999}, {900, 1099}}}, {2000 - 199, 2000}, false},
        {"zoomed out past what is held", {{{800, 999}, {-5000, 5000}}}, {1001, 2000}, false},
        {"zoomed in below the minimum", {{{800, 999}, {900, 901}}}, {2000 - ChartSpan::kMinimumWidth, 2000}, false},
        {"dragged back, then zoomed: the distance stays", {{{800, 999}, {500, 699}}, {{1000, 1199}, {1050, 1149}}},
         {1601, 1700}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChartSpan span;
        for (const Step &s : c.steps)
            span.userMovedLive(s.before, s.after, 0, 999);
        EXPECT_EQ(span.isDefault(), c.isDefault);
        const XRange shown = span.live({1801, 2000}, 2000);
        EXPECT_DOUBLE_EQ(shown.lower, c.shownAt2000.lower);
        EXPECT_DOUBLE_EQ(shown.upper, c.shownAt2000.upper);
        span.toLiveEdge();
        EXPECT_EQ(span.live({1801, 2000}, 2000).upper, 2000);
        span.reset();
        EXPECT_EQ(span.live({1801, 2000}, 2000), (XRange{1801, 2000}));
    }
}

TEST(ChartSpan, pausedWindowStaysWithinTheHistoryHeld)
{
    struct Case
    {
        XRange wanted, shown;
    } const cases[] = {
        {{100, 300}, {100, 300}},
        {{-50, 150}, {0, 200}},        // dragged past the oldest sample
        {{900, 1100}, {800, 1000}},    // past the newest
        {{-500, 3000}, {0, 1000}},     // zoomed out past everything
        {{500, 501}, {496.5, 504.5}},  // zoomed in below the minimum, about the same centre
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChartSpan::clampPaused(c.wanted, 0, 1000), c.shown) << c.wanted.lower << ".." << c.wanted.upper;
}

} // namespace
} // namespace rv

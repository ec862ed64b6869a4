// The min/max pyramid must give exactly what a scan of every sample gives, for any range and width.
#include "recording/minmax_pyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using rv::MinMax;
using rv::MinMaxPyramid;

namespace {

// NaN marks a gap, a sample that neither the pyramid nor the scan may count.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Clamps from into [0, n] and to into [from, n], so ranges starting below zero, ending past the
// end or inverted shrink or become empty; if no sample is a number, both bounds stay NaN.
MinMax bruteForce(const std::vector<double> &v, qint64 from, qint64 to)
{
    from = std::clamp<qint64>(from, 0, qint64(v.size()));
    to = std::clamp<qint64>(to, from, qint64(v.size()));
    bool any = false;
    MinMax m{kNaN, kNaN};
    for (qint64 i = from; i < to; ++i) {
        const double x = v[std::size_t(i)];
        if (std::isnan(x))
            continue;
        // std::min and std::max return their NaN first argument, so the first real sample has to
        // seed both bounds.
        m.min = any ? std::min(m.min, x) : x;
        m.max = any ? std::max(m.max, x) : x;
        any = true;
    }
    return m;
}

bool same(const MinMax &a, const MinMax &b)
{
    // Empty results carry NaN, which never compares equal, so NaN on both sides counts as a match.
    const auto eq = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return eq(a.min, b.min) && eq(a.max, b.max);
}

// Values with single gaps, a gap every sixteenth sample pattern, and a long run of gaps.
std::vector<double> series(std::size_t n, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    std::uniform_int_distribution<int> pick(0, 99);
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = pick(rng) < 10 ? kNaN : value(rng);
    // Longer series also get samples 1000 to 2899 set to NaN, one long run of gaps.
    if (n > 3000)
        std::fill(v.begin() + 1000, v.begin() + 2900, kNaN);
    return v;
}

TEST(MinMaxPyramid, everyColumnMatchesAScanOfItsSamples)
{
    // The fixed seed makes any failing range reproducible; sizes include 0, 1 and values just
    // below, at and above 64.
    std::mt19937 rng(20261217);
    const std::size_t sizes[] = {0, 1, 63, 64, 65, 1000, 4097, 100000, 333333};
    const int widths[] = {1, 3, 64, 640, 1200, 1920};
    for (std::size_t n : sizes) {
        SCOPED_TRACE(n);
        const std::vector<double> v = series(n, rng);
        const MinMaxPyramid pyramid{std::span<const double>(v)};
        // Ends are drawn from 0 to n inclusive, so empty ranges (a == b) and ranges ending at the
        // last sample both occur.
        std::uniform_int_distribution<qint64> at(0, qint64(n));
        for (int trial = 0; trial < 60; ++trial) {
            qint64 a = at(rng);
            qint64 b = at(rng);
            if (a > b)
                std::swap(a, b);
            if (trial == 0)
                a = 0, b = qint64(n); // the whole series
            for (int w : widths) {
                const auto cols = pyramid.columns(a, b, w);
                // Exactly w columns come back, even for an empty range or an empty series.
                ASSERT_EQ(int(cols.size()), w);
                for (int c = 0; c < w; ++c) {
                    // Column c is compared with a scan from columnStart(c) up to, but not
                    // including, columnStart(c + 1).
                    const MinMax expected = bruteForce(v, MinMaxPyramid::columnStart(a, b, w, c),
                                                       MinMaxPyramid::columnStart(a, b, w, c + 1));
                    ASSERT_TRUE(same(cols[std::size_t(c)], expected))
                        << "range " << a << ".." << b << " width " << w << " column " << c;
                }
            }
        }
    }
}

TEST(MinMaxPyramid, rangesOfGapsOrBeyondTheEndAreEmpty)
{
    std::vector<double> v(5000, 1.0);
    std::fill(v.begin() + 100, v.begin() + 4000, kNaN);
    v[4500] = -7.0;
    const MinMaxPyramid pyramid{std::span<const double>(v)};
    // Cases: a range wholly inside the gap, one past the end, an empty one, one starting below
    // zero that clamps to 0..10, and one reaching past the end that still sees -7 at 4500.
    const struct { qint64 from, to; bool empty; double min, max; } cases[] = {
        {100, 4000, true, 0, 0},
        {5000, 9000, true, 0, 0},
        {30, 30, true, 0, 0},
        {-50, 10, false, 1.0, 1.0},
        {0, 9000, false, -7.0, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        const MinMax m = pyramid.range(c.from, c.to);
        EXPECT_EQ(m.empty(), c.empty);
        if (!c.empty) {
            EXPECT_EQ(m.min, c.min);
            EXPECT_EQ(m.max, c.max);
        } else {
            EXPECT_TRUE(std::isnan(m.min) && std::isnan(m.max));
        }
    }
}

} // namespace

// What a review chart draws: per pixel column exactly the lowest and highest sample a scan finds,
// or the samples themselves when zoomed in; gaps break a line, the usual spacing of a 32-bit
// signal does not.
#include "recording/recording_loader.h"
#include "recording/review_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using rv::envelope;
using rv::EnvelopePoints;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A dense series with single gaps and a long run of them, and a 32-bit one present in every
// sixteenth row that now and then lost a value.
std::shared_ptr<rv::LoadedRecording> randomRecording(qint64 rows, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    std::uniform_int_distribution<int> pick(0, 99);
    rv::Recording r;
    r.rows = rows;
    r.series = {{QStringLiteral("IA"), false, {}}, {QStringLiteral("Position"), false, {}}};
    for (qint64 i = 0; i < rows; ++i) {
        r.series[0].values.push_back(pick(rng) < 5 ? kNaN : value(rng));
        r.series[1].values.push_back(i % 16 == 15 && pick(rng) >= 3 ? value(rng) : kNaN);
    }
    if (rows > 5000)
        std::fill(r.series[0].values.begin() + 3000, r.series[0].values.begin() + 4000, kNaN);
    return rv::RecordingLoader::prepare(QString(), std::move(r));
}

// Consecutive values of a series joined by the line, or broken by a NaN: broken exactly when
// they are further apart than the spacing.
void expectBreaksWhereValuesAreFarApart(const EnvelopePoints &e, double spacing)
{
    double previousX = kNaN;
    bool broken = false;
    for (std::size_t i = 0; i < e.x.size(); ++i) {
        if (std::isnan(e.y[i])) {
            EXPECT_FALSE(std::isnan(previousX)) << "a break before any line, at " << e.x[i];
            broken = true;
            continue;
        }
        if (!std::isnan(previousX) && e.x[i] != previousX && !e.decimated) {
            EXPECT_EQ(broken, e.x[i] - previousX > spacing) << previousX << " to " << e.x[i];
        }
        previousX = e.x[i];
        broken = false;
    }
}

} // namespace

TEST(ReviewEnvelope, matchesABruteForceScan)
{
    std::mt19937 rng(20261217);
    const auto loaded = randomRecording(200000, rng);
    const qint64 rows = loaded->recording.rows;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int widths[] = {1, 7, 640, 1000, 1920};
    for (int round = 0; round < 60; ++round) {
        const int width = widths[round % 5];
        // Spans from the whole recording down to a few samples, at any fractional position.
        const double span = std::max(8.0, double(rows) * std::pow(unit(rng), 4));
        const double from = unit(rng) * (double(rows) - span);
        const double to = from + span;
        for (int series = 0; series < 2; ++series) {
            SCOPED_TRACE(testing::Message() << "series " << series << " [" << from << ", " << to << ") width " << width);
            const std::vector<double> &v = loaded->recording.series[std::size_t(series)].values;
            const EnvelopePoints e = envelope(*loaded, series, from, to, width);
            ASSERT_EQ(e.x.size(), e.y.size());
            EXPECT_TRUE(std::is_sorted(e.x.begin(), e.x.end())) << "a chart takes them as sorted";
            const qint64 first = qint64(std::ceil(from));
            const qint64 end = qint64(std::ceil(to));
            if (e.decimated) {
                ASSERT_GT(end - first, width);
                // Scan: each sample in the pixel column the view puts it in.
                std::map<int, std::pair<double, double>> want;
                for (qint64 s = first; s < end; ++s) {
                    const double y = v[std::size_t(s)];
                    if (std::isnan(y))
                        continue;
                    const int c = std::min(width - 1, int(std::floor((double(s) - from) * double(width) / (to - from))));
                    auto [it, added] = want.try_emplace(c, y, y);
                    it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
                }
                std::map<int, std::pair<double, double>> got;
                for (std::size_t i = 0; i < e.x.size(); ++i) {
                    if (std::isnan(e.y[i]))
                        continue;
                    if (e.x[i] < from || e.x[i] >= to) {
                        // The neighbour the line runs on to past an edge: a sample itself.
                        EXPECT_EQ(e.y[i], v[std::size_t(e.x[i])]);
                        continue;
                    }
                    ASSERT_TRUE(i + 1 < e.x.size() && e.x[i + 1] == e.x[i]) << "points come in pairs";
                    const int c = int(std::floor((e.x[i] - from) * double(width) / (to - from)));
                    EXPECT_TRUE(got.try_emplace(c, std::min(e.y[i], e.y[i + 1]), std::max(e.y[i], e.y[i + 1])).second);
                    ++i;
                }
                EXPECT_EQ(got, want);
            } else {
                // The samples in the range, one more each side within the series' spacing.
                const qint64 spacing = series == 0 ? 1 : 16;
                std::vector<std::pair<double, double>> want, got;
                for (qint64 s = std::max<qint64>(0, first - spacing); s < std::min(rows, end + spacing); ++s)
                    if (!std::isnan(v[std::size_t(s)]))
                        want.emplace_back(double(s), v[std::size_t(s)]);
                for (std::size_t i = 0; i < e.x.size(); ++i)
                    if (!std::isnan(e.y[i]))
                        got.emplace_back(e.x[i], e.y[i]);
                // Inside the range all of them; outside the nearest one on each side at most.
                const auto inside = [&](const auto &p) { return p.first >= double(first) && p.first < double(end); };
                std::vector<std::pair<double, double>> wantInside, gotInside;
                std::copy_if(want.begin(), want.end(), std::back_inserter(wantInside), inside);
                std::copy_if(got.begin(), got.end(), std::back_inserter(gotInside), inside);
                EXPECT_EQ(gotInside, wantInside);
                EXPECT_LE(got.size(), gotInside.size() + 2);
                for (const auto &p : got)
                    EXPECT_EQ(p.second, v[std::size_t(p.first)]);
                expectBreaksWhereValuesAreFarApart(e, double(spacing));
            }
        }
    }
}

TEST(ReviewEnvelope, sparseSeriesBreaksOnlyWhereAValueIsMissing)
{
    // Position every sixteenth row except one lost at row 495; 1000 columns over 4000 rows put a
    // value in every fourth column only.
    rv::Recording r;
    r.rows = 4000;
    r.series = {{QStringLiteral("Position"), false, std::vector<double>(4000, kNaN)}};
    for (qint64 i = 15; i < 4000; i += 16)
        r.series[0].values[std::size_t(i)] = i == 495 ? kNaN : double(i);
    const auto loaded = rv::RecordingLoader::prepare(QString(), std::move(r));
    struct Case
    {
        double from, to;
        int width;
        bool decimated;
        int breaks;
        bool pastEdges; // runs on to the values just outside the range, as a line through all would
    };
    const Case cases[] = {
        {0, 4000, 1000, true, 1, false},   {0, 400, 1000, false, 0, false},    {400, 800, 1000, false, 1, true},
        {1000, 4000, 1000, true, 0, false}, {1000, 3000, 1000, true, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        const EnvelopePoints e = envelope(*loaded, 0, c.from, c.to, c.width);
        EXPECT_EQ(e.decimated, c.decimated);
        EXPECT_EQ(std::count_if(e.y.begin(), e.y.end(), [](double y) { return std::isnan(y); }), c.breaks);
        ASSERT_FALSE(e.x.empty());
        EXPECT_EQ(e.x.front() < c.from && e.x.back() >= c.to, c.pastEdges);
    }
}

TEST(ReviewEnvelope, nothingToDrawForBadRequests)
{
    std::mt19937 rng(1);
    const auto loaded = randomRecording(100, rng);
    const struct
    {
        int series;
        double from, to;
        int width;
    } cases[] = {{-1, 0, 100, 100}, {2, 0, 100, 100}, {0, 0, 100, 0}, {0, 50, 50, 100}, {0, kNaN, 10, 100}, {0, 200, 300, 100}};
    for (const auto &c : cases)
        EXPECT_TRUE(envelope(*loaded, c.series, c.from, c.to, c.width).x.empty()) << c.series << " " << c.from;
}

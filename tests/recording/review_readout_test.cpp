// Readouts at the crosshair and between two cursors: the 32-bit signals read from the nearest
// row within reach that carries them, a gap beyond it, never a zero.
#include "recording/review_readout.h"

#include <gtest/gtest.h>

#include <cmath>

using rv::readSeries;
using rv::ReviewTimeAxis;

namespace {

// IA = row number, IB = 0, and Position (a 32-bit signal) only in rows 15 and 31 of 64: the
// lines where it would come next (47, 63) lost it.
rv::Recording recording()
{
    QByteArray text = "IA,IB,Position\n";
    for (int i = 0; i < 64; ++i) {
        text += QByteArray::number(i) + ",0";
        text += i == 15 || i == 31 ? "," + QByteArray::number(100 + i) + "\n" : "\n";
    }
    return rv::parseRecording(text);
}

} // namespace

TEST(ReviewReadout, nearestValueWithinReachElseGap)
{
    const rv::Recording r = recording();
    ASSERT_EQ(r.rows, 64);
    const int position = r.indexOf(QStringLiteral("Position"));
    const int ia = r.indexOf(QStringLiteral("IA"));
    struct Case
    {
        int series;
        qint64 row;
        qint64 wantRow; // -1: a gap
    };
    const Case cases[] = {
        {ia, 5, 5},
        {position, 15, 15},  // its own row
        {position, 20, 15},  // nearer before
        {position, 24, 31},  // nearer after
        {position, 23, 15},  // as near both ways: the earlier
        {position, 0, 15},   // before the first value, within reach
        {position, 47, 31},  // just within reach
        {position, 48, -1},  // just beyond
        {position, 63, -1},
        {position, -1, -1},  // outside the recording
        {position, 64, -1},
        {7, 5, -1},          // no such series
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "series " << c.series << " row " << c.row);
        const rv::SeriesReading reading = readSeries(r, c.series, c.row);
        EXPECT_EQ(reading.row, c.wantRow);
        EXPECT_EQ(reading.gap(), c.wantRow < 0);
        if (c.wantRow >= 0)
            EXPECT_EQ(reading.value, r.series[std::size_t(c.series)].values[std::size_t(c.wantRow)]);
        else
            EXPECT_TRUE(std::isnan(reading.value)) << "a gap, never a zero";
    }

    // Every series, the computed one included, at a row clamped into the recording.
    const auto all = rv::readAll(r, 1000);
    ASSERT_EQ(all.size(), r.series.size());
    EXPECT_EQ(all[std::size_t(ia)].value, 63);
    EXPECT_EQ(all[std::size_t(r.indexOf(QStringLiteral("IC")))].value, -63);
    EXPECT_TRUE(all[std::size_t(position)].gap());
}

TEST(ReviewReadout, cursorDeltaWithAndWithoutRate)
{
    const rv::Recording r = recording();
    const int ia = r.indexOf(QStringLiteral("IA"));
    const int position = r.indexOf(QStringLiteral("Position"));
    struct Case
    {
        const char *what;
        std::optional<double> rate;
        qint64 a, b;
        double samples;
        std::optional<double> seconds, inverse;
        double iaDelta, positionDelta; // NaN: a gap at either cursor
    };
    const double gap = std::nan("");
    const Case cases[] = {
        {"with a rate", 1000.0, 10, 20, 10, 0.01, 100.0, 10, 0},
        {"without a rate: per sample", std::nullopt, 10, 30, 20, std::nullopt, 0.05, 20, 16},
        {"B before A: the frequency stays positive", 1000.0, 30, 10, -20, -0.02, 50.0, -20, -16},
        {"coincident cursors: no frequency", 1000.0, 12, 12, 0, 0.0, std::nullopt, 0, 0},
        {"a cursor on a gap", std::nullopt, 10, 60, 50, std::nullopt, 0.02, 50, gap},
        {"cursors beyond the rows are clamped", std::nullopt, -5, 500, 63, std::nullopt, 1.0 / 63, 63, gap},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const rv::CursorDelta d = rv::cursorDelta(r, ReviewTimeAxis(c.rate), c.a, c.b);
        EXPECT_EQ(d.samples, c.samples);
        EXPECT_EQ(d.seconds.has_value(), c.seconds.has_value());
        if (d.seconds && c.seconds) {
            EXPECT_DOUBLE_EQ(*d.seconds, *c.seconds);
        }
        EXPECT_EQ(d.inverse.has_value(), c.inverse.has_value());
        if (d.inverse && c.inverse) {
            EXPECT_DOUBLE_EQ(*d.inverse, *c.inverse);
        }
        ASSERT_EQ(d.valueDelta.size(), r.series.size());
        EXPECT_EQ(d.valueDelta[std::size_t(ia)], c.iaDelta);
        if (std::isnan(c.positionDelta))
            EXPECT_TRUE(std::isnan(d.valueDelta[std::size_t(position)]));
        else
            EXPECT_EQ(d.valueDelta[std::size_t(position)], c.positionDelta);
    }
}

TEST(ReviewReadout, readingTexts)
{
    const struct
    {
        double value;
        const char *want;
    } cases[] = {
        {std::nan(""), "—"}, {0.0, "0"},           {1.5, "1.500"},       {-8.0, "-8.000"},
        {750.0, "750.0"},    {12345.6, "12346"},   {0.0123456, "0.01235"}, {-1e-9, "0.000000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rv::readingText(c.value), QString::fromUtf8(c.want)) << c.value;
}

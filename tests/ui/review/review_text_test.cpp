// The review page's texts, decided without widgets: rate lines, durations, visible rows and
// export names.
#include "ui/review/review_text.h"

#include <gtest/gtest.h>

using namespace rv;

namespace {

// The user's rate, when given, wins. The estimate then appears in parentheses if there is one. The
// 330000 rows passed in fill the estimate text: at 5500 samples/s that makes 60 s.
TEST(ReviewText, rateLineSaysHowTheRateWasFoundInBothLanguages)
{
    const RateEstimate estimated{5500.0, QStringLiteral("estimated: …")};
    const RateEstimate none{std::nullopt,
                            QStringLiteral("no estimate: the file name does not tell when the recording started")};
    struct Case
    {
        RateEstimate estimate;
        std::optional<double> user;
        bool chinese;
        QString expected;
    };
    const Case cases[] = {
        {estimated, std::nullopt, false,
         QStringLiteral("Rate: 5500 samples/s — estimated: 330000 rows over 60 s (from the time in the file name to its last write)")},
        {estimated, 5000.0, false, QStringLiteral("Rate: 5000 samples/s — set by you (estimate 5500)")},
        {none, std::nullopt, false,
         QStringLiteral("Rate: unknown — no estimate: the file name does not tell when the recording started")},
        {none, 1234.5, false, QStringLiteral("Rate: 1234.5 samples/s — set by you")},
        {estimated, std::nullopt, true,
         QStringLiteral("采样率: 5500 采样/秒 — 估计：330000 行，历时 60 s（文件名中的时间至最后写入）")},
        {none, std::nullopt, true, QStringLiteral("采样率: 不详 — 无估计：文件名中没有记录开始的时间")},
    };
    // Each case is formatted with its own language context, so both languages run through the same
    // rateLine call.
    for (const Case &c : cases)
        EXPECT_EQ(review_text::rateLine(c.estimate, c.user, 330000, UiContext(c.chinese)), c.expected);
}

// Durations below a millisecond are shown in µs, those below a second in ms, and the rest in s.
// For example, 0.0125 becomes 12.5 ms. Zero stays "0 s", negatives keep their sign, and NaN
// becomes a dash.
TEST(ReviewText, durationsTakeTheUnitThatSuitsThem)
{
    const std::pair<double, QString> cases[] = {
        {0.0, QStringLiteral("0 s")},           {182e-6, QStringLiteral("182 µs")},
        {0.0125, QStringLiteral("12.5 ms")},    {3.2, QStringLiteral("3.2 s")},
        {-0.004, QStringLiteral("-4 ms")},      {NAN, QStringLiteral("—")},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(review_text::durationText(seconds), text) << seconds;
}

// The first row is the floor of the range start and the end is the ceiling of its end, exclusive.
// So 10.4..20.6 covers rows 10 to 20, with end 21.
TEST(ReviewText, visibleRowsCoverEveryRowShownInPart)
{
    ReviewViewport v(1000);
    v.setRange(10.4, 20.6);
    EXPECT_EQ(review_text::visibleRows(v).first, 10);
    EXPECT_EQ(review_text::visibleRows(v).end, 21);
    v.showAll();
    EXPECT_EQ(review_text::visibleRows(v).first, 0);
    EXPECT_EQ(review_text::visibleRows(v).end, 1000);
}

// The directory and the .csv extension are dropped, and colons become hyphens. A "review_" prefix
// and a "_first-end" suffix come from the range, here 100 and 250.
TEST(ReviewText, exportNamesKeepOnlySafeCharacters)
{
    EXPECT_EQ(review_text::exportStem(QStringLiteral("/d/log2024-03-05T14:07:09.123.csv"), {100, 250}),
              QStringLiteral("review_log2024-03-05T14-07-09.123_100-250"));
}

} // namespace

// The review charts' grouping: like the live charts for the program's own files, foreign names
// spread over the emptiest charts, and moves.
#include "logging/datalog_codec.h"
#include "logging/datalogger.h"
#include "recording/review_grouping.h"

#include <gtest/gtest.h>

using rv::ReviewGrouping;

namespace {

// Turns a chart's series indices into their names, in the order seriesOf returns them.
QStringList namesOf(const rv::Recording &r, const ReviewGrouping &g, int chart)
{
    QStringList out;
    for (int i : g.seriesOf(chart))
        out << r.series[std::size_t(i)].name;
    return out;
}

} // namespace

TEST(ReviewGrouping, defaultsForOwnAndForeignHeaders)
{
    struct Case
    {
        const char *what;
        QByteArray header;
        QStringList charts[ReviewGrouping::kCharts];
    };
    // For the foreign header, IA, IB and IC go to chart 0 and IQ to chart 1. Then Vbus goes to
    // chart 2 and Temp to chart 3, both empty. That leaves charts 1, 2 and 3 with one series each,
    // so Torque goes to chart 1, the first of equals. With nothing known, U and V fill the first
    // two empty charts.
    const Case cases[] = {
        {"the program's own header",
         rv::DataLogger::headerLine(rv::fixedDataLogConfig()).toUtf8(),
         {{"IA", "IB", "IC"}, {"IQ", "IQRef", "ID", "IDRef"}, {"ESpeed"}, {"EElAngle", "Position"}}},
        {"other firmware's names go to the emptiest chart, the first of equals",
         "IA,IB,Vbus,Temp,Torque,IQ\n",
         {{"IA", "IB", "IC"}, {"IQ", "Torque"}, {"Vbus"}, {"Temp"}}},
        {"nothing known", "U,V\n", {{"U"}, {"V"}, {}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const rv::Recording r = rv::parseRecording(c.header);
        ASSERT_TRUE(r.ok());
        const ReviewGrouping g = ReviewGrouping::defaults(r);
        for (int chart = 0; chart < ReviewGrouping::kCharts; ++chart)
            EXPECT_EQ(namesOf(r, g, chart), c.charts[chart]) << chart;
        // Every series lands on some chart, including unknown names and the computed IC.
        for (int i = 0; i < int(r.series.size()); ++i)
            EXPECT_GE(g.chartOf(i), 0) << "every series is shown somewhere";
    }
}

TEST(ReviewGrouping, movesAnySeriesToAnyChart)
{
    const rv::Recording r = rv::parseRecording("IA,IB,IQ\n");
    ReviewGrouping g = ReviewGrouping::defaults(r);
    const int ia = r.indexOf(QStringLiteral("IA"));
    const int iq = r.indexOf(QStringLiteral("IQ"));
    struct Move
    {
        int series, chart;
        bool moved;
    };
    // A move to the chart the series is already on returns false, as do chart 4, chart -1 and the
    // unknown series indices 99 and -1.
    const Move moves[] = {{ia, 2, true}, {ia, 2, false}, {iq, 2, true}, {ia, 4, false}, {ia, -1, false}, {99, 0, false}, {-1, 0, false}};
    for (const Move &m : moves)
        EXPECT_EQ(g.move(m.series, m.chart), m.moved) << m.series << " to " << m.chart;
    // IA was moved into chart 2 before IQ, and it is listed first.
    EXPECT_EQ(namesOf(r, g, 2), (QStringList{"IA", "IQ"}));
    EXPECT_EQ(namesOf(r, g, 0), (QStringList{"IB", "IC"}));
    EXPECT_TRUE(g.seriesOf(1).empty());
    // Asking for a chart index out of range gives an empty list instead of failing.
    EXPECT_TRUE(g.seriesOf(7).empty());
}

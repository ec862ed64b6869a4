// What the instruments repaint while what they show stays the same: a display in an empty corner
// of a gauge's box does not drag the gauge along, the centre button's glyph is drawn once, a small
// gauge repaints only when its text or needle moves, and a
// chart given the same picture again paints nothing, nor its buttons, and the charts replot
// together at the pacer's tick.
#include "support/wait.h"
#include "ui/home/paint_tally.h"
#include "ui/instruments/gauge_painter.h"
#include "ui/instruments/minitorqometer.h"
#include "ui/instruments/replot_pacer.h"
#include "ui/instruments/speedometer.h"
#include "ui/instruments/timelinechart.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace rv {
namespace {

constexpr double kSize = 360;

// Asks for a repaint of itself every few milliseconds, as the wave display does while rolling.
class Ticker : public QWidget
{
public:
    explicit Ticker(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_timer.start(10);
    }

private:
    QTimer m_timer;
};

TEST(InstrumentRepaint, aDisplayInAnEmptyCornerOfTheGaugesBoxNeitherRepaintsNorTapsTheDial)
{
    constexpr int kDisplay = 40;
    struct Case
    {
        const char *where;
        double x, y; // the display's top-left corner, as a share of the gauge's box less the display
        bool overDial;
    };
    const Case cases[] = {
        {"top right corner", 1, 0, false},
        {"top left corner", 0, 0, false},
        {"over the ring at three o'clock", 0.99, 0.5, true},
        {"over the dial's top", 0.5, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        QWidget holder;
        holder.resize(500, 500);
        QList<double> targets;
        auto *gauge = new Speedometer(UiContext(false), true, QStringLiteral("speed"), 750, {},
                                      [&targets](double v) { targets << v; }, kSize, 0, 0, true, &holder);
        gauge->move(20, 20);
        const int room = gauge->width() - kDisplay;
        const QPoint corner(static_cast<int>(c.x * room), static_cast<int>(c.y * room));
        auto *display = new Ticker(&holder);
        display->setGeometry(QRect(gauge->pos() + corner, QSize(kDisplay, kDisplay)));
        holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
        test::waitUntil([] { return false; }, 100);

        PaintTally paints;
        paints.watch(gauge);
        paints.watch(display);
        ASSERT_TRUE(test::waitUntil([&] { return paints.paints(display) >= 10; }));
        EXPECT_EQ(paints.paints(gauge) > 0, c.overDial);

        // Where the display was: a press in an empty corner of the box is not on the dial.
        delete display;
        // (The window hands a press to the widget under it, as childAt finds it.)
        const QPoint at = gauge->pos() + corner + QPoint(kDisplay / 2, kDisplay / 2);
        if (QWidget *under = holder.childAt(at))
            QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&holder, at));
        EXPECT_EQ(targets.isEmpty(), !c.overDial);
    }
}

TEST(InstrumentRepaint, theGaugeGlyphsAreDrawnOncePerSizeAndColour)
{
    using gauge::GaugeIcon;
    const QPixmap first = gauge::iconPixmap(GaugeIcon::PowerSwitch, QSizeF(22, 22), Qt::white, 1.0);
    EXPECT_EQ(gauge::iconPixmap(GaugeIcon::PowerSwitch, QSizeF(22, 22), Qt::white, 1.0).cacheKey(), first.cacheKey());
    struct Case
    {
        const char *what;
        GaugeIcon icon;
        QSizeF size;
        QColor colour;
        double ratio;
    } const others[] = {
        {"another colour", GaugeIcon::PowerSwitch, {22, 22}, Qt::black, 1.0},
        {"another size", GaugeIcon::PowerSwitch, {30, 30}, Qt::white, 1.0},
        {"another pixel ratio", GaugeIcon::PowerSwitch, {22, 22}, Qt::white, 2.0},
        {"another glyph", GaugeIcon::Speed, {22, 22}, Qt::white, 1.0},
    };
    for (const Case &c : others) {
        SCOPED_TRACE(c.what);
        const QPixmap other = gauge::iconPixmap(c.icon, c.size, c.colour, c.ratio);
        EXPECT_NE(other.cacheKey(), first.cacheKey());
        EXPECT_EQ(other.size(), (c.size * c.ratio).toSize());
    }
}

TEST(InstrumentRepaint, aSmallGaugeRepaintsOnlyWhenItsTextOrNeedleMoves)
{
    MiniTorqometer gauge(true, QStringLiteral("t"), 5.5, 81, 1.2341, 0);
    gauge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gauge));
    test::waitUntil([] { return false; }, 3 * GaugeWidget::kMiniFrameMs);
    PaintTally paints;
    paints.watch(&gauge);
    const auto settle = [] { test::waitUntil([] { return false; }, 2 * GaugeWidget::kMiniFrameMs); };

    // Readings that move in the fourth decimal show "1.23N.m" on the same pixels.
    for (double torque : {1.2342, 1.2338, 1.2349, 1.2301}) {
        gauge.updateTorqueMeas(torque);
        settle();
    }
    EXPECT_EQ(paints.paints(&gauge), 0);

    gauge.updateTorqueMeas(1.31);
    ASSERT_TRUE(test::waitUntil([&] { return paints.paints(&gauge) >= 1; }));
}

// Feeds `packets` packets of 16 points of `value` to the chart's four series.
void feedFlat(TimeLineChart &chart, std::int64_t &sample, int packets, double value)
{
    for (int p = 0; p < packets; ++p, sample += 16) {
        TimeSeriesPoints points;
        for (int k = 0; k < 16; ++k)
            points.push_back({sample + k, value});
        chart.appendSeriesData({points, points, points, points});
    }
}

TEST(InstrumentRepaint, aChartRepaintsOnlyWhenItsPictureChangesAndNeverItsButtons)
{
    TimeLineChart chart{UiContext(false)};
    chart.resize(540, 208);
    chart.updateSeries({QStringLiteral("IQ"), QStringLiteral("ID"), QStringLiteral("IQref"), QStringLiteral("IDref")});
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    int replots = 0;
    QObject::connect(chart.plot(), &QCustomPlot::afterReplot, [&] { ++replots; });
    PaintTally paints;
    paints.watch(chart.pauseButton());
    paints.watch(chart.exportButton());
    paints.watch(chart.plot());

    std::int64_t sample = 0;
    feedFlat(chart, sample, 20, 0.0); // a motor standing still
    ASSERT_TRUE(test::waitUntil([&] { return replots >= 1 && paints.paints(chart.plot()) >= 1; }));
    test::waitUntil([] { return false; }, 5 * TimeLineChart::kFrameMs);
    const int settled = replots;

    // The same readings go on arriving, a frame apart: the window moves, the picture does not.
    for (int i = 0; i < 10; ++i) {
        feedFlat(chart, sample, 2, 0.0);
        test::waitUntil([] { return false; }, 2 * TimeLineChart::kFrameMs);
    }
    EXPECT_EQ(replots, settled);

    // A reading that differs is painted.
    feedFlat(chart, sample, 2, 1.5);
    ASSERT_TRUE(test::waitUntil([&] { return replots > settled; }));
    test::waitUntil([] { return false; }, 3 * TimeLineChart::kFrameMs);
    EXPECT_GT(paints.paints(chart.plot()), 1);
    EXPECT_EQ(paints.paints(chart.pauseButton()), 0);
    EXPECT_EQ(paints.paints(chart.exportButton()), 0);
}

TEST(InstrumentRepaint, theChartsReplotTogetherAtTheTickHoweverManyPacketsArrive)
{
    QWidget holder;
    holder.resize(540, 4 * 208);
    std::vector<TimeLineChart *> charts;
    std::vector<int> replots(4, 0);
    for (int i = 0; i < 4; ++i) {
        auto *chart = new TimeLineChart(UiContext(false), nullptr, &holder);
        chart->setGeometry(0, i * 208, 540, 208);
        chart->updateSeries({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        QObject::connect(chart->plot(), &QCustomPlot::afterReplot, [&replots, i] { ++replots[static_cast<std::size_t>(i)]; });
        charts.push_back(chart);
    }
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    ReplotPacer &pacer = ReplotPacer::shared();
    pacer.tick(); // whatever was booked while the charts came up
    std::fill(replots.begin(), replots.end(), 0);

    std::int64_t sample = 0;
    for (int tick = 1; tick <= 3; ++tick) {
        // A motor turning: every packet changes every chart's picture. Between ticks nothing
        // replots, however many packets (and turns of the event loop) go by.
        for (int packet = 0; packet < 25; ++packet) {
            for (TimeLineChart *chart : charts) {
                std::int64_t s = sample;
                feedFlat(*chart, s, 1, static_cast<double>(packet + 30 * tick));
            }
            sample += 16;
            QCoreApplication::sendPostedEvents();
        }
        EXPECT_EQ(replots, std::vector<int>(4, tick - 1));
        EXPECT_TRUE(pacer.isRunning());
        pacer.tick();
        EXPECT_EQ(replots, std::vector<int>(4, tick)) << "all four charts in the same tick";
    }
    // Nothing more to show: the clock stops.
    pacer.tick();
    EXPECT_FALSE(pacer.isRunning());
}

} // namespace
} // namespace rv

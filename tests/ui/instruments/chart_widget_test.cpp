// The time-line chart widget: what the plot is given, pause and resume, PNG export.
#include "ui/instruments/timelinechart.h"
#include "ui/instruments/chart_export.h"
#include "ui/instruments/replot_pacer.h"

#include "support/wait.h"
#include "support/recording_toasts.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

namespace rv {
namespace {

TimeSeriesPoints run(std::int64_t first, int n, double scale = 1.0)
{
    TimeSeriesPoints out;
    for (int i = 0; i < n; ++i)
        out.push_back({first + i, scale * static_cast<double>((first + i) % 50)});
    return out;
}

// Feeds `packets` packets of 16 points to four series, starting at sample `first`.
void feed(TimeLineChart &chart, std::int64_t first, int packets)
{
    // Each packet carries 16 consecutive samples for all four series, so packets p = 0..n-1 cover
    // samples first..first + 16n - 1.
    for (int p = 0; p < packets; ++p) {
        const std::int64_t t = first + p * 16;
        chart.appendSeriesData({run(t, 16, 1), run(t, 16, 2), run(t, 16, -1), run(t, 16, 0.5)});
    }
}

// The pacer's tick, at once: the plot gets its data and replots.
void tick()
{
    // Drives the shared pacer directly, so a test does not wait for its timer before checking the
    // plot.
    ReplotPacer::shared().tick();
}

std::vector<double> graphKeys(const QCPGraph *graph)
{
    std::vector<double> keys;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        keys.push_back(it->key);
    return keys;
}

// The mouse on the plot, as QCustomPlot reads it: the wheel (in notches, positive zooms in), a
// drag from one point to another, a double-click.
void wheel(QCustomPlot *plot, QPoint at, int notches)
{
    // 120 units of angle delta make one wheel notch.
    QWheelEvent e(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot, &e);
}

void drag(QCustomPlot *plot, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, plot->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &press);
    // The move goes in four quarter steps with the left button held, so the plot sees a drag in
    // progress rather than a jump.
    for (int k = 1; k <= 4; ++k) {
        const QPoint at = from + (to - from) * k / 4;
        QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, plot->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &release);
}

QPoint plotCentre(const QCustomPlot *plot)
{
    // The centre of the axis rect, where wheel and drag act on the axes.
    return plot->axisRect()->rect().center();
}

class ChartWidget : public ::testing::Test
{
protected:
    ChartWidget()
        : chart(UiContext(false), &toasts)
    {
        // A fixed size, shown, so the axis rect has real pixel columns for the drawing and mouse
        // tests.
        chart.resize(540, 208);
        chart.show();
        chart.updateSeries({QStringLiteral("IQ"), QStringLiteral("ID"), QStringLiteral("IQref"), QStringLiteral("IDref")});
    }

    test::RecordingToasts toasts;
    TimeLineChart chart;
};

TEST_F(ChartWidget, namesColoursAndLegendFollowTheSeries)
{
    QCustomPlot *plot = chart.plot();
    ASSERT_EQ(plot->graphCount(), 4);
    EXPECT_EQ(plot->legend->itemCount(), 4);
    const QStringList names{"IQ", "ID", "IQref", "IDref"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(plot->graph(i)->name(), names[i]);
        EXPECT_EQ(plot->graph(i)->pen().color(), TimeLineChart::seriesColor(i));
        EXPECT_DOUBLE_EQ(plot->graph(i)->pen().widthF(), 1.0);
    }
    EXPECT_NE(TimeLineChart::seriesColor(0), TimeLineChart::seriesColor(1));

    // Renaming to two series drops to two graphs and two legend entries.
    chart.updateSeries({QStringLiteral("EA"), QStringLiteral("MA")});
    ASSERT_EQ(plot->graphCount(), 2);
    EXPECT_EQ(plot->legend->itemCount(), 2);
    EXPECT_EQ(plot->graph(1)->name(), QStringLiteral("MA"));

    // The placeholder series before the names arrive has no legend entry.
    TimeLineChart fresh{UiContext(false)};
    EXPECT_EQ(fresh.plot()->graphCount(), 1);
    EXPECT_EQ(fresh.plot()->legend->itemCount(), 0);
}

TEST_F(ChartWidget, horizontalAxisIsABareLineThatPansAndZooms)
{
    QCustomPlot *plot = chart.plot();
    // The time axis has no ticks or labels; dragging and zooming move it horizontally only.
    EXPECT_FALSE(plot->xAxis->ticks());
    EXPECT_FALSE(plot->xAxis->tickLabels());
    EXPECT_TRUE(plot->yAxis->tickLabels());
    EXPECT_TRUE(plot->interactions().testFlag(QCP::iRangeDrag));
    EXPECT_TRUE(plot->interactions().testFlag(QCP::iRangeZoom));
    EXPECT_EQ(plot->axisRect()->rangeDrag(), Qt::Horizontal);
    EXPECT_EQ(plot->axisRect()->rangeZoom(), Qt::Horizontal);
}

TEST_F(ChartWidget, aRedrawHandsTheKeptWindowAndFittedAxesToThePlot)
{
    const int before = chart.plotUpdates();
    // Two points do not reach the redraw threshold, so the plot receives nothing.
    chart.appendSeriesData({run(0, 2), run(0, 2), run(0, 2), run(0, 2)});
    EXPECT_EQ(chart.plotUpdates(), before) << "two points wait";
    EXPECT_EQ(chart.plot()->graph(0)->data()->size(), 0);

    // 2 + 20 × 16 = 322 samples, 0..321; the newest 200 are 122..321, which is both the graph's
    // keys and the axis range.
    feed(chart, 2, 20); // samples 0..321
    tick();
    QCustomPlot *plot = chart.plot();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(plot->graph(i)->data()->size(), 200) << "graph " << i;
    const auto keys = graphKeys(plot->graph(0));
    EXPECT_EQ(keys.front(), 122.0);
    EXPECT_EQ(keys.back(), 321.0);
    EXPECT_EQ(plot->xAxis->range().lower, 122.0);
    EXPECT_EQ(plot->xAxis->range().upper, 321.0);
    // Series 1 spans 0..98, series 2 -49..0: the vertical axis shows all of it.
    EXPECT_LT(plot->yAxis->range().lower, -49.0);
    EXPECT_GT(plot->yAxis->range().upper, 98.0);
}

TEST_F(ChartWidget, aBurstOfRedrawsCostsAtMostOnePaintPerFrame)
{
    // The predicate never becomes true, so this simply waits 50 ms.
    test::waitUntil([&] { return false; }, 50); // let the first picture settle
    int replots = 0;
    QObject::connect(chart.plot(), &QCustomPlot::afterReplot, [&] { ++replots; });
    const int updates = chart.plotUpdates();
    // Fifty packets cover samples 0..799.
    feed(chart, 0, 50); // fifty packets within one turn of the event loop
    EXPECT_EQ(chart.plotUpdates(), updates) << "the plot gets its data at the tick, not per packet";
    ASSERT_TRUE(test::waitUntil([&] { return replots >= 1; }));
    EXPECT_EQ(chart.plotUpdates() - updates, 1) << "once for fifty packets";
    test::waitUntil([&] { return false; }, 3 * TimeLineChart::kFrameMs);
    // Over three more frames, at most one further replot follows the first.
    EXPECT_LE(replots, 2);
    // What was painted last is the newest window.
    EXPECT_EQ(chart.plot()->xAxis->range().upper, 799.0);
}

TEST_F(ChartWidget, pausedChartKeepsItsWindowAndResumesAtTheNewestWindow)
{
    feed(chart, 0, 10);
    tick();
    const QCPRange shown = chart.plot()->xAxis->range();
    const auto keys = graphKeys(chart.plot()->graph(0));

    QTest::mouseClick(chart.pauseButton(), Qt::LeftButton);
    ASSERT_TRUE(chart.isPaused());
    tick();
    // While paused, the range on show does not move after a tick.
    EXPECT_EQ(chart.plot()->xAxis->range(), shown) << "the moment on show stays";
    const auto frozen = graphKeys(chart.plot()->graph(0));
    // The frozen graph may hold more points than were shown, but every key shown before pausing is
    // still there.
    EXPECT_TRUE(std::includes(frozen.begin(), frozen.end(), keys.begin(), keys.end()));
    const int updates = chart.plotUpdates();
    // 480 points bring the newest sample to 639 and the appended count to 160 + 480 = 640.
    feed(chart, 160, 30); // 480 more points arrive meanwhile
    tick();
    EXPECT_EQ(graphKeys(chart.plot()->graph(0)), frozen);
    EXPECT_EQ(chart.plot()->xAxis->range(), shown);
    EXPECT_EQ(chart.plotUpdates(), updates);
    EXPECT_EQ(chart.state().appendedCount(), 640) << "nothing that arrived is dropped";
    EXPECT_EQ(chart.state().seriesList()[3].points.back().time, 639);
    EXPECT_EQ(chart.history().lastSample(), 639);

    QTest::mouseClick(chart.pauseButton(), Qt::LeftButton);
    ASSERT_FALSE(chart.isPaused());
    tick();
    // On resume the newest 200 are 440..639.
    const auto resumed = graphKeys(chart.plot()->graph(3));
    ASSERT_EQ(resumed.size(), 200u);
    EXPECT_EQ(resumed.front(), 440.0);
    EXPECT_EQ(resumed.back(), 639.0);
    EXPECT_EQ(chart.plot()->xAxis->range().upper, 639.0);
}

TEST_F(ChartWidget, aLiveWindowTheUserZoomedOrDraggedKeepsItsSpanAsDataArrives)
{
    struct Case
    {
        const char *what;
        std::function<void(QCustomPlot *)> act;
        bool wider;    // than the newest 200 points
        bool narrower;
        bool behind;   // ends before the newest sample
    } const cases[] = {
        {"zoomed out with the wheel", [](QCustomPlot *p) { wheel(p, plotCentre(p), -4); }, true, false, false},
        {"zoomed in with the wheel", [](QCustomPlot *p) { wheel(p, plotCentre(p), 3); }, false, true, false},
        {"dragged back in time", [](QCustomPlot *p) { drag(p, plotCentre(p), plotCentre(p) + QPoint(150, 0)); }, false,
         false, true},
    };
    std::int64_t sample = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case first feeds 200 packets, 3200 samples, so there is more history than a
        // 200-point window.
        feed(chart, sample, 200);
        sample += 200 * 16;
        tick();
        c.act(chart.plot());
        tick();
        const double width = chart.plot()->xAxis->range().size();
        // Three redraws of 10 packets (160 samples each): the width the user chose stays, and the
        // right edge stays lag samples behind the newest sample.
        for (int redraw = 0; redraw < 3; ++redraw) {
            feed(chart, sample, 10);
            sample += 160;
            tick();
            const QCPRange shown = chart.plot()->xAxis->range();
            EXPECT_DOUBLE_EQ(shown.size(), width) << "redraw " << redraw;
            EXPECT_DOUBLE_EQ(shown.upper, static_cast<double>(sample - 1) - chart.span().lag()) << "redraw " << redraw;
            // The plot has the points of the whole window, from the minute held.
            const auto keys = graphKeys(chart.plot()->graph(1));
            ASSERT_FALSE(keys.empty());
            // The window is filled by points from the held minute, not only from the newest 200.
            EXPECT_LE(keys.front(), shown.lower + 1);
            EXPECT_GE(keys.back(), shown.upper - 1);
        }
        // The default window of 200 points spans 199 samples; the half-sample margins absorb
        // rounding from the wheel and the drag.
        EXPECT_EQ(width > 199.5, c.wider);
        EXPECT_EQ(width < 198.5, c.narrower);
        EXPECT_EQ(chart.span().lag() > 0, c.behind);

        // A double-click returns to the newest 200 points.
        QTest::mouseDClick(chart.plot(), Qt::LeftButton, {}, plotCentre(chart.plot()));
        feed(chart, sample, 1);
        sample += 16;
        tick();
        EXPECT_TRUE(chart.span().isDefault());
        // One packet after the double-click, the window is the newest 200 again: sample -
        // 200..sample - 1.
        EXPECT_EQ(chart.plot()->xAxis->range(), QCPRange(static_cast<double>(sample - 200), static_cast<double>(sample - 1)));
        EXPECT_EQ(graphKeys(chart.plot()->graph(0)).size(), 200u);
    }
}

TEST_F(ChartWidget, aDragTakenOverByAnotherWidgetLetsTheLiveWindowFollowTheNewestDataAgain)
{
    // Samples 0..1599, then a press and a move that start a drag.
    feed(chart, 0, 100);
    tick();
    QCustomPlot *plot = chart.plot();
    const QPoint from = plotCentre(plot);
    QMouseEvent press(QEvent::MouseButtonPress, from, plot->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &press);
    const QPoint to = from + QPoint(60, 0);
    QMouseEvent move(QEvent::MouseMove, to, plot->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &move);
    // An edge swipe takes the mouse: no release reaches the plot.
    QEvent lost(QEvent::UngrabMouse);
    // No release follows; losing the mouse grab must end the drag all the same.
    QCoreApplication::sendEvent(plot, &lost);

    const double lag = chart.span().lag();
    feed(chart, 1600, 10);
    tick();
    // Ten more packets make the newest sample 1759, and the window follows it at whatever lag the
    // half-finished drag left.
    EXPECT_DOUBLE_EQ(chart.plot()->xAxis->range().upper, 1759.0 - lag) << "the window moves on with the data";
}

TEST_F(ChartWidget, pausingHoldsTheMinuteBeforeToZoomAndDragThroughAndResumingReturnsToTheNewest)
{
    // 32000 samples, all held since no time passes between packets.
    feed(chart, 0, 2000); // samples 0..31999, all within the minute
    tick();
    chart.togglePause();
    tick();
    ASSERT_NE(chart.frozenHistory(), nullptr);
    EXPECT_EQ(chart.frozenHistory()->rows(), 32000);
    EXPECT_EQ(chart.plot()->xAxis->range(), QCPRange(31800, 31999)) << "the moment on show stays";

    // Out to the whole minute: drawn as a few points per pixel column, axes fitted to all of it.
    QTest::mouseDClick(chart.plot(), Qt::LeftButton, {}, plotCentre(chart.plot()));
    tick();
    EXPECT_EQ(chart.plot()->xAxis->range(), QCPRange(0, 31999));
    const int columns = chart.plot()->axisRect()->width();
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(chart.plot()->graph(i)->data()->size(), 2 * columns + 2) << "graph " << i;
    EXPECT_LT(chart.plot()->yAxis->range().lower, -49.0); // series 2 reaches -49
    EXPECT_GT(chart.plot()->yAxis->range().upper, 98.0);  // series 1 reaches 98

    // In with the wheel, along with a drag, never out of what is held.
    wheel(chart.plot(), plotCentre(chart.plot()), 6);
    tick();
    const QCPRange zoomed = chart.plot()->xAxis->range();
    EXPECT_LT(zoomed.size(), 31999.0 / 2);
    drag(chart.plot(), plotCentre(chart.plot()), plotCentre(chart.plot()) + QPoint(100, 0));
    tick();
    const QCPRange dragged = chart.plot()->xAxis->range();
    // Dragging to the right shows earlier samples, so the right edge moves back while the width
    // stays.
    EXPECT_LT(dragged.upper, zoomed.upper);
    EXPECT_NEAR(dragged.size(), zoomed.size(), 1e-6);
    for (int k = 0; k < 10; ++k)
        drag(chart.plot(), plotCentre(chart.plot()) - QPoint(100, 0), plotCentre(chart.plot()) + QPoint(150, 0));
    tick();
    EXPECT_EQ(chart.plot()->xAxis->range().lower, 0.0) << "stops at the oldest sample held";
    const auto keys = graphKeys(chart.plot()->graph(0));
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), 0.0);

    // Data arriving meanwhile changes nothing on show.
    const QCPRange held = chart.plot()->xAxis->range();
    // 800 more samples, 32000..32799, arrive while paused.
    feed(chart, 32000, 50);
    tick();
    EXPECT_EQ(chart.plot()->xAxis->range(), held);
    EXPECT_EQ(graphKeys(chart.plot()->graph(0)), keys);

    // Resuming drops the frozen copy and shows the newest sample, 32799.
    chart.togglePause();
    tick();
    EXPECT_EQ(chart.frozenHistory(), nullptr);
    EXPECT_EQ(chart.plot()->xAxis->range().upper, 32799.0);
}

TEST_F(ChartWidget, spaceBarTogglesPauseWhileTheChartHasFocus)
{
    chart.show();
    chart.activateWindow();
    chart.setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return chart.hasFocus(); }));
    QTest::keyClick(&chart, Qt::Key_Space);
    EXPECT_TRUE(chart.isPaused());
    QTest::keyClick(&chart, Qt::Key_Space);
    EXPECT_FALSE(chart.isPaused());
    // Clicking the pause button leaves focus (and the space bar) with the chart.
    QTest::mouseClick(chart.pauseButton(), Qt::LeftButton);
    QTest::keyClick(&chart, Qt::Key_Space);
    EXPECT_FALSE(chart.isPaused());
}

TEST_F(ChartWidget, exportWritesAPngOfTheChartAndNamesItInAToast)
{
    feed(chart, 0, 13);
    tick();
    const QString path = chart.exportPng();
    ASSERT_FALSE(path.isEmpty());
    // Exports are written under the folder set by ROTAVISOR_DOCUMENTS_DIR, in Rotavisor/charts.
    const QString folder = qEnvironmentVariable("ROTAVISOR_DOCUMENTS_DIR") + QStringLiteral("/Rotavisor/charts");
    EXPECT_TRUE(path.startsWith(folder)) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".png")));
    // The file name includes the series names joined by hyphens.
    EXPECT_TRUE(path.contains(QStringLiteral("IQ-ID-IQref-IDref")));
    QImage image;
    ASSERT_TRUE(image.load(path, "PNG"));
    // Big enough to read whatever the chart's size on screen.
    EXPECT_EQ(image.size(), chart_export::pictureSize(chart.plot()->size()));
    EXPECT_GE(image.width(), chart_export::kMinimumWidth);
    // The image shows the lines: many pixels close to the first series' colour.
    const QColor blue = TimeLineChart::seriesColor(0);
    int near = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Counts pixels within 40 of series 0's colour on each channel.
            near += std::abs(c.red() - blue.red()) < 40 && std::abs(c.green() - blue.green()) < 40
                    && std::abs(c.blue() - blue.blue()) < 40;
        }
    EXPECT_GT(near, 100);

    ASSERT_EQ(toasts.toasts.size(), 1u);
    EXPECT_EQ(toasts.toasts[0].kind, ToastKind::Lasting); // stays long enough to read the path
    // The toast names the full path written.
    EXPECT_EQ(toasts.toasts[0].message, QStringLiteral("Refer to the file(s) at: ") + path);

    // A second export within the same moment gets a file of its own.
    const QString second = chart.exportPng();
    EXPECT_NE(second, path);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(second));
}

TEST_F(ChartWidget, exportToAnUnwritableFolderReportsTheFailure)
{
    QTemporaryDir dir;
    // A plain file stands where the documents folder should be, so the charts folder cannot be
    // created beneath it.
    const QString blocker = dir.path() + QStringLiteral("/not-a-folder");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QByteArray saved = qgetenv("ROTAVISOR_DOCUMENTS_DIR");
    qputenv("ROTAVISOR_DOCUMENTS_DIR", blocker.toLocal8Bit());
    const QString path = chart.exportPng();
    // The variable is put back straight away, so later tests use the real folder.
    qputenv("ROTAVISOR_DOCUMENTS_DIR", saved);

    // Failure returns an empty path and raises one error toast.
    EXPECT_TRUE(path.isEmpty());
    ASSERT_EQ(toasts.toasts.size(), 1u);
    EXPECT_EQ(toasts.toasts[0].kind, ToastKind::Error);
    EXPECT_TRUE(toasts.toasts[0].message.startsWith(QStringLiteral("Chart export failed: ")));
}

} // namespace
} // namespace rv

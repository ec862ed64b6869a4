// The review page offscreen on real recording files: loading with its outcome, the default
// grouping, zoom by keys and wheel, cursors with a rate of the user's, export of the visible
// range as CSV and PNG, and the files that cannot be shown.
#include "support/recording_toasts.h"
#include "support/wait.h"

#include "common/preferences.h"
#include "recording/recording.h"
#include "recording/review_readout.h"
#include "ui/review/review_overview.h"
#include "ui/review/review_plot.h"
#include "ui/review/review_view.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <sys/stat.h>

using namespace rv;
using rv::test::RecordingToasts;
using rv::test::waitUntil;

namespace {

// The header names nine signals but not IC. The page computes IC itself.
const QByteArray kHeader = "IA,IB,IQ,IQRef,ID,IDRef,EElAngle,ESpeed,Position\r\n";
// The time in this name, 14:07:09 on the date shown, is taken as the start of the recording.
// write() sets the file's modification time from it.
const QString kName = QStringLiteral("log2024-03-05T14:07:09.000.csv");

// `count` rows of eight values, every sixteenth with the ninth (the 32-bit position).
QByteArray rows(int count)
{
    // Row i holds IA = sin, IB = cos, IQ = i%7, IQRef 3, ID 0.5, IDRef 0, EElAngle i%360 and
    // ESpeed i. For example, i = 15 ends in ",15,150", where 150 is the Position.
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        const double phase = i * 0.05;
        out += QByteArray::number(std::sin(phase), 'g', 6) + ',' + QByteArray::number(std::cos(phase), 'g', 6) + ","
               + QByteArray::number(i % 7) + ",3,0.5,0," + QByteArray::number(i % 360) + ',' + QByteArray::number(i);
        out += i % 16 == 15 ? "," + QByteArray::number(i * 10) + "\r\n" : QByteArray("\r\n");
    }
    return out;
}

// Each Page owns a temporary directory that holds both its preferences file and the recordings it
// writes.
struct Page
{
    QTemporaryDir dir;
    RecordingToasts toasts;
    // prefs comes after dir, so the directory exists before its file path is taken. Members are
    // built in the order they are declared.
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    std::unique_ptr<ReviewView> view;

    // The view is built in the body, once toasts and prefs exist. It is given the address of
    // toasts.
    explicit Page(bool chinese = false) { view = std::make_unique<ReviewView>(UiContext(chinese), &toasts, prefs); }

    // A recording written `seconds` after the time in its name, so the rate estimate is rows/seconds.
    QString write(const QByteArray &content, const QString &name = kName, double seconds = 2.0)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(content);
        // The modification time is the name's time plus `seconds`. With the default 2 s, 4000 rows
        // give an estimate of 2000 samples/s.
        f.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)).addMSecs(qint64(seconds * 1000)),
                      QFileDevice::FileModificationTime);
        return path;
    }

    // Opens `path` and waits for the end of the load; its outcome.
    std::optional<bool> open(const QString &path)
    {
        // The spy is attached before openFile, so even a load that ends at once is caught.
        QSignalSpy spy(view.get(), &ReviewView::loaded);
        view->openFile(path);
        // nullopt means the load did not end within 60 s. false means it ended in failure.
        if (!waitUntil([&] { return !spy.isEmpty(); }, 60000))
            return std::nullopt;
        return spy.first().first().toBool();
    }

    QStringList chartNames(int chart) const
    {
        QStringList names;
        // seriesOf returns indices into recording.series, and the names are read from there.
        for (int s : view->grouping().seriesOf(chart))
            names << view->recording()->recording.series[std::size_t(s)].name;
        return names;
    }
};

TEST(ReviewPage, loadsARecordingIntoFourChartsGroupedLikeTheLiveOnes)
{
    Page page;
    ASSERT_EQ(page.open(page.write(kHeader + rows(4000))), true);
    EXPECT_EQ(page.view->recording()->recording.rows, 4000);
    // IC is not in the file but is grouped with IA and IB, as in the live charts.
    EXPECT_EQ(page.chartNames(0), QStringList({"IA", "IB", "IC"}));
    EXPECT_EQ(page.chartNames(1), QStringList({"IQ", "IQRef", "ID", "IDRef"}));
    EXPECT_EQ(page.chartNames(2), QStringList({"ESpeed"}));
    EXPECT_EQ(page.chartNames(3), QStringList({"EElAngle", "Position"}));
    const int ic = page.view->recording()->recording.indexOf(QStringLiteral("IC"));
    ASSERT_NE(page.view->plot()->graphOf(ic), nullptr);
    EXPECT_EQ(page.view->plot()->graphOf(ic)->name(), QStringLiteral("IC (computed)"));
    EXPECT_EQ(page.view->plot()->legendNames(0), QStringList({"IA", "IB", "IC (computed)"}));
    // Whole run shown, from the envelope: no more points than two per pixel column.
    const QCPRange x = page.view->plot()->chartRect(3)->axis(QCPAxis::atBottom)->range();
    EXPECT_EQ(x.lower, 0);
    EXPECT_EQ(x.upper, 4000);
    // The slack of 4 allows for the envelope's end points beyond two samples per pixel column.
    EXPECT_LE(page.view->plot()->graphOf(0)->dataCount(), 2 * page.view->plot()->width() + 4);
    // The speed rises 0..3999: its chart's axis fits it.
    const QCPRange speed = page.view->plot()->chartRect(2)->axis(QCPAxis::atLeft)->range();
    EXPECT_LT(speed.lower, 0.5);
    EXPECT_GT(speed.upper, 3998.5);
    // 4000 rows over the 2 s between the name's time and the last write give 2000 samples/s.
    EXPECT_EQ(page.view->rateText(), QStringLiteral("Rate: 2000 samples/s — estimated: 4000 rows over 2 s (from the "
                                                    "time in the file name to its last write)"));
    EXPECT_EQ(page.view->overview()->series(), page.view->recording()->recording.indexOf(QStringLiteral("ESpeed")));
    EXPECT_TRUE(page.view->problemText().isEmpty());
    EXPECT_TRUE(page.view->malformedText().isEmpty());
}

TEST(ReviewPage, aSeriesMovesToAnotherChartFromItsLegendEntry)
{
    Page page;
    ASSERT_EQ(page.open(page.write(kHeader + rows(500))), true);
    ReviewPlot *plot = page.view->plot();
    // Resizing and replotting gives the legend items a geometry before the hit test below.
    plot->resize(540, 600);
    plot->replot();
    // The legend entry of IB is where the plot finds IB.
    QCPAbstractLegendItem *entry = plot->chartLegend(0)->item(1);
    EXPECT_EQ(plot->legendSeriesAt(entry->outerRect().center()), 1);
    EXPECT_TRUE(page.view->moveSeries(1, 2));
    EXPECT_EQ(page.chartNames(0), QStringList({"IA", "IC"}));
    EXPECT_EQ(page.chartNames(2), QStringList({"ESpeed", "IB"}));
    // The moved graph is attached to the value axis of its new chart.
    EXPECT_EQ(plot->graphOf(1)->valueAxis(), plot->chartRect(2)->axis(QCPAxis::atLeft));
    EXPECT_EQ(plot->legendNames(0), QStringList({"IA", "IC (computed)"}));
    EXPECT_EQ(plot->legendNames(2), QStringList({"ESpeed", "IB"}));
    plot->replot(); // the legends hold only live graphs
    // Moving a series to the chart it is already on is refused.
    EXPECT_FALSE(page.view->moveSeries(1, 2));
}

TEST(ReviewPage, keysWheelPinchAndDragsZoomAndPanTheViewportAndThePlots)
{
    Page page;
    ASSERT_EQ(page.open(page.write(kHeader + rows(10000))), true);
    ReviewView &view = *page.view;
    view.resize(540, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ReviewPlot *plot = view.plot();
    QCPAxisRect *rect = plot->chartRect(1);
    const int y = int(rect->center().y());
    const auto xAt = [&](double share) { return int(rect->left() + rect->width() * share); };
    // Each action is wrapped in a closure so that it runs only when the loop reaches its step.
    const auto key = [&view](int k) { return [&view, k] { QTest::keyClick(&view, Qt::Key(k)); }; };
    const auto wheelUp = [&] {
        const QPointF at(xAt(0.25), y);
        // One upward notch of 120 zooms in around the pointer, placed a quarter of the way across
        // the chart.
        QWheelEvent wheel(at, plot->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(plot, &wheel);
    };
    const auto pinchOut = [&] {
        const QPointF at(xAt(0.25), y);
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  plot->mapToGlobal(at), ReviewViewport::kZoomStep - 1.0, QPointF());
        QCoreApplication::sendEvent(plot, &pinch);
    };
    // The drag goes from a quarter to half of the chart width, passing through 35%.
    const auto drag = [&](Qt::MouseButton button, Qt::KeyboardModifiers mods) {
        return [&, button, mods] {
            QTest::mousePress(plot, button, mods, QPoint(xAt(0.25), y));
            QTest::mouseMove(plot, QPoint(xAt(0.35), y));
            QTest::mouseMove(plot, QPoint(xAt(0.5), y));
            QTest::mouseRelease(plot, button, mods, QPoint(xAt(0.5), y));
        };
    };
    // What each step should leave, from the range before it.
    using Range = std::pair<double, double>;
    // The anchor stays at a quarter of the new span. For 0..10000 and a factor of 2, the anchor is
    // 2500 and the span 5000, so the range becomes 1250..6250.
    const auto zoomAtQuarter = [](double factor) {
        return [factor](double from, double to) {
            const double anchor = from + (to - from) / 4, span = (to - from) / factor;
            return Range{anchor - span / 4, anchor - span / 4 + span};
        };
    };
    const auto exactly = [](double from, double to) { return [=](double, double) { return Range{from, to}; }; };
    // Both ends move by `share` of the span. A negative share moves the range back.
    const auto shiftedBy = [](double share) {
        return [share](double from, double to) { return Range{from + share * (to - from), to + share * (to - from)}; };
    };
    struct Step
    {
        const char *name;
        std::function<void()> act;
        std::function<Range(double, double)> expect;
        double tolerance;
    };
    // The span left after one zoom step from the whole 10000 rows.
    const double zoomed = 10000 / ReviewViewport::kZoomStep;
    const Step steps[] = {
        {"plus zooms in at the middle", key(Qt::Key_Plus), exactly((10000 - zoomed) / 2, (10000 + zoomed) / 2), 1e-6},
        {"minus zooms back out", key(Qt::Key_Minus), exactly(0, 10000), 1e-6},
        {"the wheel zooms in at the pointer", wheelUp, zoomAtQuarter(ReviewViewport::kZoomStep), 20},
        {"a pinch zooms in at the fingers", pinchOut, zoomAtQuarter(ReviewViewport::kZoomStep), 20},
        {"home goes to the start", key(Qt::Key_Home), [](double f, double t) { return Range{0, t - f}; }, 1e-6},
        {"right moves a tenth of the span", key(Qt::Key_Right), shiftedBy(0.1), 1e-6},
        {"end goes to the end", key(Qt::Key_End), [](double f, double t) { return Range{10000 - (t - f), 10000}; }, 1e-6},
        {"a click on the overview centres the range there",
         [&] { QTest::mouseClick(view.overview(), Qt::LeftButton, {}, QPoint(view.overview()->width() / 2, 5)); },
         [](double f, double t) { return Range{5000 - (t - f) / 2, 5000 + (t - f) / 2}; }, 20},
        {"a plain drag to the right pans back a quarter", drag(Qt::LeftButton, Qt::NoModifier), shiftedBy(-0.25), 20},
        {"a shift-drag zooms to the range selected", drag(Qt::LeftButton, Qt::ShiftModifier),
         [](double f, double t) { return Range{f + (t - f) * 0.25, f + (t - f) * 0.5}; }, 20},
        {"a right-button drag does too", drag(Qt::RightButton, Qt::NoModifier),
         [](double f, double t) { return Range{f + (t - f) * 0.25, f + (t - f) * 0.5}; }, 20},
        {"a double click shows the whole run",
         [&] { QTest::mouseDClick(plot, Qt::LeftButton, {}, QPoint(xAt(0.5), y)); }, exactly(0, 10000), 1e-6},
    };
    for (const Step &s : steps) {
        // The expectation is computed from the range before the action, so each step starts where
        // the previous one left off. Steps driven by the pointer allow 20 rows for pixel rounding.
        const Range expected = s.expect(view.viewport().from(), view.viewport().to());
        s.act();
        EXPECT_NEAR(view.viewport().from(), expected.first, s.tolerance) << s.name;
        EXPECT_NEAR(view.viewport().to(), expected.second, s.tolerance) << s.name;
        // After every step, all charts share the viewport's range exactly.
        for (int c = 0; c < ReviewPlot::kCharts; ++c) {
            const QCPRange x = plot->chartRect(c)->axis(QCPAxis::atBottom)->range();
            EXPECT_DOUBLE_EQ(x.lower, view.viewport().from()) << s.name;
            EXPECT_DOUBLE_EQ(x.upper, view.viewport().to()) << s.name;
        }
    }
}

TEST(ReviewPage, cursorsReadDeltaTimeWithTheUsersRateRememberedForTheFile)
{
    Page page;
    const QString path = page.write(kHeader + rows(2000));
    ASSERT_EQ(page.open(path), true);
    ReviewView &view = *page.view;
    view.resize(540, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The override of 1000 samples/s is what turns sample counts into milliseconds below.
    view.setRateOverride(1000.0);
    // A click places A, a Shift+click B, where the pointer is.
    ReviewPlot *plot = view.plot();
    plot->replot();
    const auto yIn = int(plot->chartRect(1)->center().y());
    // xOfSample maps a row to a pixel, so the clicks land within a few rows of 100 and 350.
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, QPoint(int(plot->xOfSample(100)), yIn));
    QTest::mouseClick(plot, Qt::LeftButton, Qt::ShiftModifier, QPoint(int(plot->xOfSample(350)), yIn));
    ASSERT_TRUE(view.cursorRow(0).has_value());
    ASSERT_TRUE(view.cursorRow(1).has_value());
    EXPECT_NEAR(double(*view.cursorRow(0)), 100, 5);
    EXPECT_NEAR(double(*view.cursorRow(1)), 350, 5);
    // The cursors are then set to exact rows, so the text does not depend on pixel rounding.
    view.placeCursor(0, 100);
    view.placeCursor(1, 350);
    const QString text = view.cursorText();
    // 250 samples at 1000 samples/s is 250 ms, and 1/0.25 s is 4 Hz.
    EXPECT_TRUE(text.contains(QStringLiteral("Δt 250 samples = 250 ms"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("1/Δt 4 Hz"))) << qPrintable(text);
    // ΔESpeed: the speed column counts rows.
    EXPECT_TRUE(text.contains(QStringLiteral("ΔESpeed 250"))) << qPrintable(text);
    EXPECT_TRUE(view.rateText().contains(QStringLiteral("1000 samples/s — set by you"))) << qPrintable(view.rateText());

    // The rate stays with the file, for the next page that opens it.
    Page again;
    // The second view shares the first page's preferences, so the rate saved for this path is
    // found there.
    ReviewView second(UiContext(false), &again.toasts, page.prefs);
    QSignalSpy spy(&second, &ReviewView::loaded);
    second.openFile(path);
    ASSERT_TRUE(waitUntil([&] { return !spy.isEmpty(); }, 60000));
    // The rate comes from the saved override, before any estimate is consulted.
    EXPECT_EQ(second.timeAxis().rate(), 1000.0);
    second.setRateOverride(std::nullopt);
    EXPECT_EQ(second.timeAxis().rate(), 1000.0); // 2000 rows over 2 s
    second.setSecondsAxis(false);
    EXPECT_FALSE(second.secondsAxis());
}

TEST(ReviewPage, theVisibleRangeExportedAsCsvReadsBackAsTheSameSamples)
{
    Page page;
    ASSERT_EQ(page.open(page.write(kHeader + rows(3000))), true);
    ReviewView &view = *page.view;
    // From 1000.5 to 1499.5, the visible rows run 1000 to 1499 with end 1500, which is 500 rows.
    view.viewport().setRange(1000.5, 1499.5);
    // Setting the range on the viewport directly is followed by viewportChanged, so the view takes
    // the new range before export.
    view.viewportChanged();
    const QString out = view.exportCsv();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_TRUE(out.contains(QStringLiteral("/Rotavisor/charts/review_"))) << qPrintable(out);
    // A lasting toast tells the user where the file was written.
    EXPECT_TRUE(page.toasts.has(ToastKind::Lasting, QStringLiteral("Refer to the file(s) at: ") + out));
    const Recording back = readRecording(out);
    ASSERT_TRUE(back.ok());
    const Recording &original = view.recording()->recording;
    EXPECT_EQ(back.fileSignals, original.fileSignals);
    ASSERT_EQ(back.rows, 500);
    // Export row r must match original row r + 1000. NaN never equals itself, so two NaNs are
    // accepted separately.
    for (std::size_t s = 0; s < back.series.size(); ++s)
        for (qint64 r = 0; r < back.rows; ++r) {
            const double a = back.series[s].values[std::size_t(r)];
            const double b = original.series[s].values[std::size_t(r + 1000)];
            ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << s << " " << r;
        }
}

TEST(ReviewPage, aPngHasExactlyTheSizeAskedForOnAPageNeverShown)
{
    Page page;
    ASSERT_EQ(page.open(page.write(kHeader + rows(3000))), true);
    ASSERT_FALSE(page.view->isVisible());
    // The odd size 333x201 checks that the exact size is kept and not rounded.
    for (const QSize size : {QSize(1920, 1080), QSize(540, 900), QSize(333, 201)}) {
        const QString path = page.dir.filePath(QStringLiteral("charts-%1.png").arg(size.width()));
        QString error;
        ASSERT_TRUE(page.view->savePng(path, size, &error)) << qPrintable(error);
        const QImage image(path);
        EXPECT_EQ(image.size(), size);
        // Something drawn: the speed line's blue is somewhere in the picture.
        bool blue = false;
        for (int y = 0; y < image.height() && !blue; ++y)
            for (int x = 0; x < image.width() && !blue; ++x)
                blue = image.pixelColor(x, y).blue() > 200 && image.pixelColor(x, y).red() < 100;
        EXPECT_TRUE(blue) << size.width();
    }
}

TEST(ReviewPage, filesThatCannotBeShownSayWhyAndThePageKeepsItsRecording)
{
    Page page;
    const QString good = page.write(kHeader + rows(100));
    ASSERT_EQ(page.open(good), true);
    struct Case
    {
        const char *name;
        QByteArray content;
        QString problem;
    };
    const Case cases[] = {
        {"empty.csv", {}, QStringLiteral("The file is empty: no header and no rows")},
        {"noheader.csv", "1,2,3\r\n4,5,6\r\n", QStringLiteral("The file has no header: its first line is not a list of signal names")},
    };
    // Each failed open returns false and leaves the earlier good recording and its path in place.
    for (const Case &c : cases) {
        EXPECT_EQ(page.open(page.write(c.content, QString::fromLatin1(c.name))), false) << c.name;
        EXPECT_EQ(page.view->problemText(), QString::fromLatin1(c.name) + QStringLiteral(": ") + c.problem);
        ASSERT_NE(page.view->recording(), nullptr);
        EXPECT_EQ(page.view->recording()->path, good);
        EXPECT_EQ(page.view->path(), good);
    }
    // For a missing file the reason text comes from the system, so only its prefix and that
    // something follows are checked.
    EXPECT_EQ(page.open(page.dir.filePath(QStringLiteral("missing.csv"))), false);
    EXPECT_TRUE(page.view->problemText().startsWith(QStringLiteral("missing.csv: "))) << qPrintable(page.view->problemText());
    EXPECT_GT(page.view->problemText().size(), QStringLiteral("missing.csv: ").size());

    // Malformed lines: shown, and counted in one line.
    ASSERT_EQ(page.open(page.write(kHeader + rows(20) + "oops\r\n1,2\r\n" + rows(20), QStringLiteral("bad.csv"))), true);
    EXPECT_EQ(page.view->recording()->recording.rows, 40);
    EXPECT_EQ(page.view->malformedText(), QStringLiteral("2 malformed lines (line 22, 23)"));
    EXPECT_TRUE(page.view->problemText().isEmpty());
}

TEST(ReviewPage, aLoadCancelledFromThePageEndsWithItsReason)
{
    Page page;
    const QString pipe = page.dir.filePath(QStringLiteral("pipe.csv"));
    // Opening a FIFO for reading blocks until a writer opens it. This keeps the load in progress
    // while cancelLoad is called.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QSignalSpy spy(page.view.get(), &ReviewView::loaded);
    page.view->openFile(pipe);
    EXPECT_TRUE(page.view->loading());
    page.view->cancelLoad();
    {
        QFile writer(pipe);
        // Opening the writer releases the worker, which only then reads data, after the cancel was
        // already requested.
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly)); // meets the worker's open
        writer.write(kHeader + rows(100));
    }
    ASSERT_TRUE(waitUntil([&] { return !spy.isEmpty(); }, 60000));
    EXPECT_FALSE(spy.first().first().toBool());
    EXPECT_EQ(page.view->problemText(), QStringLiteral("pipe.csv: Reading was cancelled"));
    // No recording was loaded before, so a cancelled load leaves the page with none.
    EXPECT_EQ(page.view->recording(), nullptr);
}

TEST(ReviewPage, speaksChinese)
{
    Page page(true);
    ASSERT_EQ(page.open(page.write(kHeader + rows(200))), true);
    // Both the rate line and the computed IC label switch to Chinese.
    EXPECT_TRUE(page.view->rateText().startsWith(QStringLiteral("采样率: "))) << qPrintable(page.view->rateText());
    EXPECT_EQ(page.view->plot()->graphOf(page.view->recording()->recording.indexOf(QStringLiteral("IC")))->name(),
              QStringLiteral("IC（计算值）"));
}

} // namespace

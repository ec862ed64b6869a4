// The real window against the real simulator on a pseudo-terminal of its own: START, the motor
// runs, the indicator reads RUN, a new CSV file grows and the charts move; then STOP.
#include "e2e/sim_process.h"
#include "home_fixture.h"

#include "logging/datalogger.h"
#include "ui/data/data_log_list.h"
#include "ui/data/data_tab.h"
#include "ui/home/chart_panel.h"
#include "ui/home/side_drawer.h"
#include "ui/home/gauge_group.h"
#include "ui/instruments/timelinechart.h"
#include "ui/instruments/gauge_button.h"
#include "ui/instruments/speedometer.h"
#include "ui/instruments/stale_look.h"
#include "ui/instruments/statusbutton.h"
#include "ui/params/confirm_dialog.h"
#include "ui/params/paras_page.h"
#include "ui/instruments/waveloading.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QToolButton>

namespace rv::test {
namespace {

// Lists the data logger's .csv file names sorted by name. A folder that does not exist yet gives
// an empty list, which the test reads as no recording.
QStringList csvFiles(const QString &documents)
{
    return QDir(DataLogger::folderPath(documents)).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
}

// Counts newline bytes, so a row still being written is not counted. Returns -1 if the file cannot
// be opened, which never passes the "> 50" waits below.
qint64 lineCount(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().count('\n');
}

TEST(HomeWindowEndToEnd, startRunsTheSimulatedMotorRecordsACsvAndFeedsTheChartsThenStopStopsIt)
{
    QTemporaryDir linkDir;
    const QString link = linkDir.filePath(QStringLiteral("motor-tty"));
    SimProcess sim;
    // The simulator runs without UDP and serves a pseudo-terminal reached through the link path.
    // The window reaches it only because the seed writes selectedSerialDevice before the page
    // opens its preferences.
    ASSERT_TRUE(sim.start({QStringLiteral("--no-udp"), QStringLiteral("--pty"), QStringLiteral("--pty-link"), link}))
        << sim.output().toStdString();

    HomeWindow w(false, [&](Preferences &prefs) { prefs.setString(QStringLiteral("selectedSerialDevice"), link); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    Motor &motor = w.page->state().motor();
    StatusButton *indicator = w.page->statusButton();

    // Connected, parameters read, the data log configured, and the indicator at IDLE.
    ASSERT_TRUE(waitUntil([&] { return motor.ready() && indicator->motorState() == 0; }, 30000))
        << "state " << indicator->motorState();
    EXPECT_EQ(indicator->label(), QStringLiteral("IDLE"));
    // No CSV exists before START, so the file found later was created by this run.
    EXPECT_TRUE(csvFiles(w.platform.documents).isEmpty());

    TimeLineChart *currents = w.page->charts()->chart(0);
    Speedometer *speed = w.page->gauges()->current()->speedometer();
    ASSERT_NE(speed, nullptr);
    // The speedometer's centre button is START here and STOP on the second click.
    speed->centreButton()->click();

    // State 6 is the one labelled RUN.
    ASSERT_TRUE(waitUntil([&] { return indicator->motorState() == 6; }, 15000)) << "state " << indicator->motorState();
    EXPECT_EQ(indicator->label(), QStringLiteral("RUN"));
    EXPECT_TRUE(speed->running());

    // A new data-log file, whose rows grow, and charts that move.
    ASSERT_TRUE(waitUntil([&] { return csvFiles(w.platform.documents).size() == 1; }, 10000));
    const QString csv = QDir(DataLogger::folderPath(w.platform.documents)).filePath(csvFiles(w.platform.documents).first());
    QFile header(csv);
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    EXPECT_EQ(header.readLine(), QByteArray("IA,IB,IQ,IQRef,ID,IDRef,EElAngle,ESpeed,Position\r\n"));
    // Waits for 50 rows, then for 50 more rows and 50 more chart points. This shows that both the
    // file and the chart keep growing, rather than filling once.
    ASSERT_TRUE(waitUntil([&] { return lineCount(csv) > 50; }, 10000));
    const qint64 rows = lineCount(csv);
    const qint64 appended = currents->state().appendedCount();
    ASSERT_TRUE(waitUntil([&] { return lineCount(csv) > rows + 50 && currents->state().appendedCount() > appended + 50; },
                          10000));
    // Every chart, not only the currents chart, has received points.
    for (int i = 0; i < ChartPanel::kCharts; ++i)
        EXPECT_GT(w.page->charts()->chart(i)->state().appendedCount(), 0) << "chart " << i + 1;

    // STOP: ramps to zero first, then the motor stops and comes back to IDLE.
    speed->centreButton()->click();
    ASSERT_TRUE(waitUntil([&] { return indicator->motorState() == 0; }, 15000)) << "state " << indicator->motorState();
    EXPECT_FALSE(w.page->gauges()->current()->speedometer()->running());
    // Stopping closes out the recording without starting a second file.
    EXPECT_EQ(csvFiles(w.platform.documents).size(), 1) << "no new file after the stop";

    // The data tab lists that file, and refuses to delete it while the logger still writes to it.
    EXPECT_TRUE(w.page->openPage(MyHomepage::Page::Data).isEmpty());
    auto *paras = qobject_cast<ParasPage *>(w.page->parasPage());
    ASSERT_TRUE(paras);
    ASSERT_TRUE(waitUntil([&] { return paras->logListing().files == QStringList{csv}; }, 10000));
    auto *data = qobject_cast<DataTab *>(paras->tabBody(ParasTab::Data));
    ASSERT_TRUE(data);
    ASSERT_TRUE(waitUntil([&] { return w.page->leftDrawer()->isOpen() && data->fileList()->isVisible(); }));
    // Clicking the first row checks it. The checked list then holds a single true for the one
    // file.
    QTest::mouseClick(data->fileList()->viewport(), Qt::LeftButton, {}, data->fileList()->rowRect(0).center());
    ASSERT_EQ(paras->logListing().checked, QList<bool>{true});
    // Delete is refused with a warning that names the file, because the logger still holds it. The
    // file and its check mark both stay.
    data->deleteButton()->click();
    const QString refusal =
        QStringLiteral("The LOG file being recorded cannot be deleted: ") + csvFiles(w.platform.documents).first();
    ASSERT_TRUE(waitUntil([&] { return w.toasts.has(ToastKind::Warning, refusal); }));
    EXPECT_TRUE(QFileInfo::exists(csv));
    EXPECT_EQ(paras->logListing().checked, QList<bool>{true});
}

TEST(HomeWindowEndToEnd, aSerialMotorThatGoesAwayShowsNoLinkAtOnceWithItsLastValuesGreyedAndChartsKept)
{
    QTemporaryDir linkDir;
    const QString link = linkDir.filePath(QStringLiteral("motor-tty"));
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--no-udp"), QStringLiteral("--pty"), QStringLiteral("--pty-link"), link}))
        << sim.output().toStdString();
    HomeWindow w(false, [&](Preferences &prefs) { prefs.setString(QStringLiteral("selectedSerialDevice"), link); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    StatusButton *indicator = w.page->statusButton();
    // The three areas that must look greyed whenever no live reading backs them.
    QWidget *const greyable[] = {w.page->gauges(), w.page->charts(), w.page->wave()};

    // Before a motor answers: no link, and nothing on screen passes for a reading.
    EXPECT_EQ(indicator->label(), QStringLiteral("NO LINK"));
    for (QWidget *widget : greyable)
        EXPECT_TRUE(hasStaleLook(widget)) << widget->metaObject()->className();

    // Live link and state 0 (IDLE) together, allowing 30 s.
    ASSERT_TRUE(waitUntil([&] { return indicator->linkState() == LinkState::Live && indicator->motorState() == 0; },
                          30000));
    for (QWidget *widget : greyable)
        EXPECT_FALSE(hasStaleLook(widget)) << widget->metaObject()->className();
    Speedometer *speed = w.page->gauges()->current()->speedometer();
    speed->centreButton()->click();
    TimeLineChart *currents = w.page->charts()->chart(0);
    // More than 100 points on the currents chart, so there is real history to keep after the loss.
    ASSERT_TRUE(waitUntil([&] { return indicator->motorState() == 6 && currents->state().appendedCount() > 100; }, 15000));
    // Earlier toasts are cleared so the checks below see only what the loss produced.
    w.toasts.toasts.clear();

    // The simulator dies: its end of the line hangs up, and the window says so without waiting
    // for the keep-alive.
    sim.stop();
    ASSERT_TRUE(waitUntil([&] { return indicator->linkState() == LinkState::NoLink; }));
    EXPECT_EQ(indicator->label(), QStringLiteral("NO LINK"));
    EXPECT_EQ(indicator->image(), StatusImage::NoLink);
    // Exactly one warning: the loss is reported once, through the motor UI.
    EXPECT_EQ(w.motorUi.count(MotorToastKind::Warning, QStringLiteral("Connection lost!")), 1);
    // Losing the link is not reported as the motor stopping, so no RUN-to-STOP notice appears.
    EXPECT_FALSE(w.toasts.has(ToastKind::Info, QStringLiteral("Motor state transition from RUN to STOP")));
    // The last values stay, greyed; the charts keep their last seconds.
    for (QWidget *widget : greyable)
        EXPECT_TRUE(hasStaleLook(widget)) << widget->metaObject()->className();
    EXPECT_TRUE(speed->running()) << "the needles stay where the motor was last seen";
    // Each chart's first series still has points after the link is gone.
    for (int i = 0; i < ChartPanel::kCharts; ++i) {
        const auto &series = w.page->charts()->chart(i)->state().seriesList();
        ASSERT_FALSE(series.empty());
        EXPECT_FALSE(series[0].points.empty()) << "chart " << i + 1;
    }
}

} // namespace
} // namespace rv::test

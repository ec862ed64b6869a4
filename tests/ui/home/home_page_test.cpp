// The home page offscreen with real widgets and its real state: the mode switch, START/STOP as
// the page shows them, the drawers' hooks and the turn between portrait and landscape.
#include "home_fixture.h"

#include "logging/debuglogger.h"
#include "ui/home/chart_panel.h"
#include "ui/home/gauge_group.h"
#include "ui/home/nav_bar.h"
#include "ui/home/page_buttons.h"
#include "ui/home/side_drawer.h"
#include "ui/instruments/timelinechart.h"
#include "ui/instruments/gauge_button.h"
#include "ui/instruments/gauge_geometry.h"
#include "ui/instruments/minitorqometer.h"
#include "ui/instruments/posometer.h"
#include "ui/instruments/speedometer.h"
#include "ui/instruments/statusbutton.h"
#include "ui/instruments/torqometer.h"
#include "ui/log/log_output_page.h"
#include "ui/params/paras_page.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QSignalSpy>
#include <QTest>

namespace rv::test {
namespace {

LogOutputPage *logPage(const HomeWindow &w)
{
    return qobject_cast<LogOutputPage *>(w.page->logPage());
}

void clickNavItem(MyNavBar *bar, int index)
{
    const QPoint at = bar->geometryNow().labelRects[static_cast<std::size_t>(index)].center().toPoint();
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
}

TEST(HomePage, theModeBarSlidesInTheGaugesOfTheModeAndToastsItsNameInTheMiddle)
{
    const struct
    {
        int mode;
        const char *toast;
    } cases[] = {{1, "Torque Mode"}, {2, "Position Mode"}, {3, "MIT Mode"}, {0, "Speed Mode"}};
    HomeWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    ASSERT_NE(w.page->gauges()->current()->speedometer(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.toast);
        clickNavItem(w.page->navBar(), c.mode);
        EXPECT_EQ(w.page->state().values().mode, c.mode);
        GaugeSet *set = w.page->gauges()->current();
        ASSERT_EQ(set->mode(), c.mode);
        EXPECT_EQ(w.page->drawerGauges()->current()->mode(), c.mode) << "the landscape drawer follows";
        switch (c.mode) {
        case 0:
            EXPECT_NE(set->speedometer(), nullptr);
            EXPECT_NE(set->miniTorqometer(), nullptr);
            EXPECT_NE(set->miniPosometer(), nullptr);
            break;
        case 1:
            EXPECT_NE(set->torqometer(), nullptr);
            EXPECT_NE(set->miniSpeedometer(), nullptr);
            break;
        case 2:
            ASSERT_NE(set->posometer(), nullptr);
            EXPECT_FALSE(set->posometer()->isMIT());
            break;
        case 3:
            ASSERT_NE(set->posometer(), nullptr);
            EXPECT_TRUE(set->posometer()->isMIT());
            EXPECT_FALSE(set->speedometer()->hasButton());
            EXPECT_EQ(set->miniSpeedometer(), nullptr);
            break;
        }
        ASSERT_FALSE(w.toasts.toasts.empty());
        const auto &last = w.toasts.toasts.back();
        EXPECT_EQ(last.message, QString::fromUtf8(c.toast));
        ASSERT_TRUE(last.position.has_value());
        EXPECT_EQ(*last.position, ToastPosition::centre());
    }
}

TEST(HomePage, runningShowsOnEveryGaugeAndTheTemperaturesOnlyWhileRunning)
{
    HomeWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    GaugeSet *set = w.page->gauges()->current();
    EXPECT_FALSE(set->speedometer()->running());
    EXPECT_EQ(set->temperatureLabel()->text(), QString());
    GaugeSet *drawer = w.page->drawerGauges()->current(); // built now, so it follows from here

    w.page->runningChanged(true);
    w.page->updateTemperatures(31, 28);
    EXPECT_TRUE(set->speedometer()->running());
    EXPECT_TRUE(set->miniTorqometer()->running());
    EXPECT_TRUE(drawer->speedometer()->running());
    EXPECT_EQ(set->temperatureLabel()->text(), QStringLiteral("31/28°C"));

    w.page->updateSpeedMeas(123.5);
    w.page->updateSpeedRef(200);
    EXPECT_DOUBLE_EQ(set->speedometer()->measured(), 123.5);
    EXPECT_DOUBLE_EQ(set->speedometer()->reference(), 200);

    w.page->runningChanged(false);
    EXPECT_FALSE(set->speedometer()->running());
    EXPECT_EQ(set->temperatureLabel()->text(), QString());
}

TEST(HomePage, startWithoutAMotorGoesToTheMotorAndTheIndicatorIgnoresTapsInOtherStates)
{
    HomeWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    // No motor: the start goes out and fails with the model's own warning.
    w.page->gauges()->current()->speedometer()->centreButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !w.motorUi.toasts.empty(); }));
    EXPECT_EQ(w.motorUi.toasts.back().kind, MotorToastKind::Warning);

    // The indicator shows the state the page was given and taps go to the state.
    w.page->updateStatus(3);
    EXPECT_EQ(w.page->statusButton()->motorState(), 3);
    const auto before = w.motorUi.toasts.size();
    QTest::mouseClick(w.page->statusButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(w.motorUi.toasts.size(), before) << "state 3 ignores taps";
}

TEST(HomePage, theLeftDrawerReadsTheParametersWhenItOpensAndStoresThemWhenItCloses)
{
    HomeWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    {
        Preferences prefs(w.prefsPath());
        prefs.setInt(QStringLiteral("speedRampDurationInMs"), 250);
    }
    EXPECT_EQ(w.page->state().values().speedRampMs, 100);

    QTest::mouseClick(w.page->pageButtons()->button(1), Qt::LeftButton);
    EXPECT_TRUE(w.page->leftDrawer()->isOpen());
    EXPECT_EQ(w.page->parasTab(), 1);
    w.page->leftDrawer()->close();
    EXPECT_FALSE(w.page->leftDrawer()->isOpen());
    // Closing stored the parameters and reloaded the store, so the ramp written from outside
    // now counts.
    EXPECT_EQ(w.page->state().values().speedRampMs, 250);
    Preferences prefs(w.prefsPath());
    EXPECT_GT(prefs.keys().size(), 100) << "one key per parameter: " << prefs.keys().join(',').toStdString();

    // The data button opens the same drawer on its data tab (serial/bridge mode).
    QTest::mouseClick(w.page->pageButtons()->button(2), Qt::LeftButton);
    EXPECT_TRUE(w.page->leftDrawer()->isOpen());
    EXPECT_EQ(w.page->parasTab(), 2);
    EXPECT_EQ(w.page->pageButtons()->button(2)->label(), QStringLiteral("DATA"));
}

TEST(HomePage, turningTheWindowMovesTheChartsAndPutsTheGaugesInTheRightDrawer)
{
    HomeWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    QSignalSpy turned(w.page, &MyHomepage::orientationChanged);
    EXPECT_TRUE(w.page->isPortrait());
    EXPECT_TRUE(w.page->pageButtons()->isVisible());
    EXPECT_TRUE(w.page->gauges()->isVisible());
    TimeLineChart *chart = w.page->charts()->chart(0);
    EXPECT_TRUE(w.page->chartShown(LiveChart::Currents));

    w.window.resize(1280, 800);
    ASSERT_TRUE(waitUntil([&] { return !w.page->isPortrait(); }));
    EXPECT_EQ(turned.count(), 1);
    EXPECT_FALSE(w.page->pageButtons()->isVisible());
    EXPECT_FALSE(w.page->gauges()->isVisible());
    EXPECT_EQ(w.page->charts()->chart(0), chart) << "the same charts, moved";
    EXPECT_TRUE(w.page->chartShown(LiveChart::Currents));
    EXPECT_GT(w.page->charts()->width(), 1000);
    EXPECT_FALSE(w.page->openPage(MyHomepage::Page::Log).isEmpty()) << "no log drawer in landscape";

    w.page->rightDrawer()->open();
    ASSERT_TRUE(waitUntil([&] { return w.page->rightDrawer()->reveal() == 1.0; }));
    EXPECT_TRUE(w.page->drawerGauges()->isVisible());
    EXPECT_NEAR(w.page->rightDrawer()->panel()->width(), 450 * 1.125, 1);
    EXPECT_NEAR(w.page->drawerGauges()->current()->speedometer()->gaugeSize(), 400 * 1.125, 1e-9);
    w.page->rightDrawer()->close();

    w.window.resize(540, 868);
    ASSERT_TRUE(waitUntil([&] { return w.page->isPortrait(); }));
    EXPECT_EQ(turned.count(), 2);
    EXPECT_TRUE(w.page->pageButtons()->isVisible());
    EXPECT_TRUE(w.page->openPage(MyHomepage::Page::Log).isEmpty());
    EXPECT_TRUE(w.page->rightDrawer()->isOpen());
    ASSERT_TRUE(waitUntil([&] { return w.page->rightDrawer()->reveal() == 1.0; }));
    EXPECT_TRUE(w.page->logPage()->isVisible());
    EXPECT_TRUE(logPage(w)->isOpen()) << "the log refreshes while shown";
}

// The right drawer holds the gauges in landscape and the log in portrait; turning the window with
// it open swaps its content, and the log must refresh exactly while it is the one shown.
// What is not on screen in the first frame is built when first shown, from the values of that
// moment: the parameters page with the left drawer, the landscape gauges with the right drawer.
TEST(HomePage, theParametersPageAndTheLandscapeGaugesAreBuiltWhenFirstShown)
{
    HomeWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    EXPECT_TRUE(w.page->findChildren<ParasPage *>().isEmpty()) << "no parameters page before the drawer opens";
    EXPECT_EQ(w.page->findChildren<GaugePanel *>().size(), 1) << "only the portrait gauges at start";

    EXPECT_TRUE(w.page->openPage(MyHomepage::Page::Drive).isEmpty());
    auto *paras = qobject_cast<ParasPage *>(w.page->leftDrawer()->content());
    ASSERT_NE(paras, nullptr);
    EXPECT_EQ(w.page->findChildren<ParasPage *>().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return paras->isOpen() && paras->isVisible(); }));
    w.page->leftDrawer()->close();
    ASSERT_TRUE(waitUntil([&] { return !paras->isOpen(); }));

    // Turned and switched to torque while portrait: the drawer's gauges start in that mode.
    clickNavItem(w.page->navBar(), 1);
    w.window.resize(1280, 800);
    ASSERT_TRUE(waitUntil([&] { return !w.page->isPortrait(); }));
    EXPECT_EQ(w.page->findChildren<GaugePanel *>().size(), 1) << "the drawer is still closed";
    w.page->rightDrawer()->open();
    ASSERT_EQ(w.page->findChildren<GaugePanel *>().size(), 2);
    ASSERT_TRUE(waitUntil([&] { return w.page->rightDrawer()->reveal() == 1.0; }));
    GaugePanel *drawer = w.page->drawerGauges();
    EXPECT_TRUE(drawer->isVisible());
    EXPECT_EQ(drawer->current()->mode(), 1);
    EXPECT_NE(drawer->current()->torqometer(), nullptr);
    EXPECT_EQ(w.page->findChildren<GaugePanel *>().size(), 2) << "built once";
}

TEST(HomePage, theLogInTheRightDrawerRefreshesAfterTurningToPortraitWithTheDrawerOpen)
{
    HomeWindow w(false, {}, QSize(1280, 800));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    ASSERT_TRUE(waitUntil([&] { return !w.page->isPortrait(); }));
    w.page->rightDrawer()->open();
    ASSERT_TRUE(waitUntil([&] { return w.page->rightDrawer()->reveal() == 1.0; }));
    EXPECT_FALSE(logPage(w)->isOpen()) << "the drawer shows the gauges";

    w.window.resize(540, 868);
    ASSERT_TRUE(waitUntil([&] { return w.page->isPortrait(); }));
    ASSERT_TRUE(w.page->rightDrawer()->isOpen());
    EXPECT_TRUE(w.page->logPage()->isVisible());
    EXPECT_TRUE(logPage(w)->isOpen());
    DebugLogger::i(QStringLiteral("logged after the turn"));
    EXPECT_TRUE(waitUntil([&] {
        const QAbstractItemModel *rows = logPage(w)->listView()->model();
        const int last = rows->rowCount() - 1;
        return last >= 0 && rows->index(last, 0).data().toString().contains(QStringLiteral("logged after the turn"));
    }));

    w.window.resize(1280, 800);
    ASSERT_TRUE(waitUntil([&] { return !w.page->isPortrait(); }));
    EXPECT_FALSE(logPage(w)->isOpen()) << "the gauges are back in the drawer";
}

// A target that comes back from the drive in radians is shown within one turn: a hair below
// zero is 0.0° (not a full-turn arc at 360.0°) and a huge typed angle still a number.
TEST(HomePage, thePositionGaugeShowsEveryTargetWithinOneTurn)
{
    const struct
    {
        double typedDegrees;
        const char *shown;
    } cases[] = {{-1e-16, "0.0°"}, {-90, "270.0°"}, {400, "40.0°"}, {1e308, nullptr}};
    HomeWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    clickNavItem(w.page->navBar(), 2);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typedDegrees);
        w.page->state().onPositionTarget(c.typedDegrees);
        for (GaugePanel *panel : {w.page->gauges(), w.page->drawerGauges()}) {
            Posometer *gauge = panel->current()->posometer();
            ASSERT_NE(gauge, nullptr);
            const QString text = gauge::valueText(GaugeQuantity::Position, gauge->reference());
            if (c.shown) {
                EXPECT_EQ(text, QString::fromUtf8(c.shown));
            }
            EXPECT_FALSE(text.contains(QStringLiteral("nan"))) << text.toStdString();
            EXPECT_GE(gauge->reference(), 0.0);
            EXPECT_LT(gauge->reference(), 360.0);
        }
    }
}

// Each mode switch builds a fresh gauge set; the one that slid out goes, so a long session of
// switching holds one set per panel.
TEST(HomePage, modeSwitchesLeaveOneGaugeSetPerPanel)
{
    // Before the window: its last two sets are destroyed with it and still count.
    int built = 0;
    int destroyed = 0;
    HomeWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    for (int i = 1; i <= 200; ++i) {
        clickNavItem(w.page->navBar(), i % 4);
        for (GaugePanel *panel : {w.page->gauges(), w.page->drawerGauges()}) {
            GaugeSet *set = panel->current();
            if (!set->property("counted").toBool()) {
                set->setProperty("counted", true);
                ++built;
                QObject::connect(set, &QObject::destroyed, [&] { ++destroyed; });
            }
        }
    }
    EXPECT_EQ(built, 400);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.page->findChildren<GaugeSet *>().size() == 2;
    })) << w.page->findChildren<GaugeSet *>().size();
    EXPECT_EQ(destroyed, built - 2) << "all but the two shown now";
    EXPECT_EQ(w.page->gauges()->current()->mode(), 0);
}

} // namespace
} // namespace rv::test

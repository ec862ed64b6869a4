// The home page's arrangement at the window sizes it must work at: from the smallest window (which
// fits a 1366x768 laptop) to a tall one, portrait and landscape.
#include "home_fixture.h"

#include "ui/home/chart_panel.h"
#include "ui/home/gauge_group.h"
#include "ui/home/landscape_controls.h"
#include "ui/home/nav_bar.h"
#include "ui/home/side_drawer.h"
#include "ui/instruments/gauge_button.h"
#include "ui/instruments/gauge_dialogs.h"
#include "ui/instruments/posometer.h"
#include "ui/instruments/slidetransitionx.h"
#include "ui/instruments/speedometer.h"
#include "ui/instruments/statusbutton.h"
#include "ui/instruments/timelinechart.h"
#include "ui/instruments/torqometer.h"
#include "ui/instruments/waveloading.h"
#include "ui/shell/title_bar.h"
#include "ui/shell/window_placement.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace rv;
using rv::test::HomeWindow;
using rv::test::waitUntil;

namespace {

// The home page's share of the smallest window: all of it but our title bar.
const QSize kSmallest(kWindowMinimumSize.width(), kWindowMinimumSize.height() - TitleBar::kHeight);
// Each size subtracts TitleBar::kHeight, because the page gets the whole window except the title
// bar. kLandscape is wider than it is high, so the page leaves portrait.
const QSize kStart(540, 900 - TitleBar::kHeight);
const QSize kTall(720, 1400 - TitleBar::kHeight);
const QSize kLandscape(1280, 720 - TitleBar::kHeight);

// Maps a widget's rectangle into the window's coordinates, so that widgets with different parents
// can be compared for containment and overlap.
QRect inWindow(const QWidget *w, const QWidget *window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// Found by object name; null if the page has no such scroll area, which the test asserts against.
QScrollArea *portraitScroll(const HomeWindow &w)
{
    return w.page->findChild<QScrollArea *>(QStringLiteral("portraitScroll"));
}

} // namespace

TEST(HomeLayout, chartsKeepAUsableHeightAndThePortraitBodyScrollsOnlyWhenTheWindowIsTooLow)
{
    const struct
    {
        const char *name;
        QSize size;
        bool scrolls;
    } cases[] = {
        {"smallest window", kSmallest, true},
        {"start size", kStart, false},
        {"tall window", kTall, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HomeWindow w(false, {}, c.size);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
        ASSERT_TRUE(w.page->isPortrait());
        // Lets queued layout work finish, so heights and scroll ranges are final before they are
        // read.
        test::drainEvents();
        for (int i = 0; i < ChartPanel::kCharts; ++i)
            EXPECT_GE(w.page->charts()->chart(i)->height(), ChartPanel::kUsableChartHeight) << "chart " << i;
        QScrollArea *scroll = portraitScroll(w);
        ASSERT_NE(scroll, nullptr);
        // A scroll bar maximum above 0 means the body is taller than its viewport. Only the
        // smallest window may need that.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, c.scrolls);
        // The mode bar stays in the window whatever the body does.
        EXPECT_TRUE(w.window.rect().contains(inWindow(w.page->navBar(), &w.window)));
        EXPECT_TRUE(w.page->navBar()->isVisible());
    }
}

TEST(HomeLayout, landscapeKeepsTheStateIndicatorAndStartStopBesideTheCharts)
{
    HomeWindow w(false, {}, kLandscape);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    // Waits for the switch to landscape, which follows the resize rather than coming with it.
    ASSERT_TRUE(waitUntil([&] { return !w.page->isPortrait(); }));
    test::drainEvents();
    LandscapeControls *controls = w.page->landscapeControls();
    const QRect window = w.window.rect();
    // The state indicator, the power display and start/stop are each visible, inside the window
    // and clear of the charts.
    for (QWidget *shown : std::initializer_list<QWidget *>{w.page->statusButton(), w.page->wave(), controls->startStop()}) {
        SCOPED_TRACE(shown->metaObject()->className());
        EXPECT_TRUE(shown->isVisible());
        EXPECT_TRUE(window.contains(inWindow(shown, &w.window)));
        EXPECT_FALSE(inWindow(shown, &w.window).intersects(inWindow(w.page->charts(), &w.window)));
    }
    EXPECT_FALSE(w.page->rightDrawer()->isOpen()) << "reachable without the edge drawer";

    // The button is the gauges' start/stop: without a motor the start goes out and fails.
    EXPECT_EQ(controls->startStop()->caption(), QStringLiteral("START"));
    // Without a motor the start fails with a motor-UI toast. runningChanged(true) is then fed by
    // hand to show that the caption follows the running state.
    controls->startStop()->click();
    ASSERT_TRUE(waitUntil([&] { return !w.motorUi.toasts.empty(); }));
    w.page->runningChanged(true);
    EXPECT_EQ(controls->startStop()->caption(), QStringLiteral("STOP"));

    // Turned back, the indicator and the power display are in the status row again.
    w.window.resize(kStart);
    ASSERT_TRUE(waitUntil([&] { return w.page->isPortrait(); }));
    test::drainEvents();
    EXPECT_TRUE(w.page->statusButton()->isVisible());
    EXPECT_TRUE(w.page->wave()->isVisible());
    // The indicator is outside the gauges and shares a parent with the power display, and that
    // parent also holds the gauges. Together these mean the status row is back.
    EXPECT_TRUE(w.page->gauges()->isAncestorOf(w.page->statusButton()) == false);
    EXPECT_EQ(w.page->statusButton()->parentWidget(), w.page->wave()->parentWidget());
    EXPECT_TRUE(w.page->statusButton()->parentWidget()->isAncestorOf(w.page->gauges()));
}

TEST(HomeLayout, theMitGaugesLeaveTheStateIndicatorAndThePowerDisplayClearAtEverySize)
{
    const struct
    {
        const char *name;
        QSize size;
        bool inDrawer;
    } cases[] = {
        {"smallest window", kSmallest, false},
        {"start size", kStart, false},
        {"tall window", kTall, false},
        {"landscape drawer", kLandscape, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HomeWindow w(false, {}, c.size);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
        // Mode 3 is the one the MIT dialog test below also switches to.
        w.page->state().switchMode(3);
        GaugePanel *panel = c.inDrawer ? w.page->drawerGauges() : w.page->gauges();
        if (c.inDrawer) {
            ASSERT_TRUE(waitUntil([&] { return !w.page->isPortrait(); }));
            // In landscape the gauges live in the right drawer, so it is opened and the test waits
            // for a reveal of 1.0, fully open.
            w.page->rightDrawer()->open();
            ASSERT_TRUE(waitUntil([&] { return w.page->rightDrawer()->reveal() == 1.0; }));
        }
        // Waits for the slide between gauge sets to finish, since mid-animation positions would
        // give false overlaps.
        ASSERT_TRUE(waitUntil([&] {
            return panel->current()->mode() == 3 && !panel->findChild<SlideTransitionX *>()->isAnimating();
        }));
        test::drainEvents();
        GaugeSet *set = panel->current();
        const QWidget *top = &w.window;
        const QRect speed = inWindow(set->speedometer(), top);
        const QRect torque = inWindow(set->torqometer(), top);
        const QRect position = inWindow(set->posometer(), top);
        const QRect area = inWindow(panel, top);
        for (const QRect &g : {speed, torque, position}) {
            EXPECT_TRUE(area.contains(g)) << "inside the group's area";
            // The indicator and power display are only checked in portrait, because the drawer
            // does not share space with them.
            if (!c.inDrawer) {
                EXPECT_FALSE(g.intersects(inWindow(w.page->statusButton(), top))) << "over the state indicator";
                EXPECT_FALSE(g.intersects(inWindow(w.page->wave(), top))) << "over the power display";
            }
        }
        EXPECT_FALSE(speed.intersects(torque));
        EXPECT_FALSE(speed.intersects(position));
        EXPECT_FALSE(torque.intersects(position));
        // The 0.999 factor allows rounding, so the position dial may be up to 0.1 % smaller than
        // the speedometer.
        EXPECT_GE(set->posometer()->gaugeSize(), set->speedometer()->gaugeSize() * 0.999) << "one size for the three";
    }
}

TEST(HomeLayout, theMitDialogSaysNothingIsSentOverTheBridgeInBothLanguages)
{
    const struct
    {
        bool chinese;
        const char *note;
    } cases[] = {
        {false, "Over serial or the network bridge the link has no MIT set-point: these values are not sent to the motor."},
        {true, "串口或网络桥接没有MIT设定值：这些参数不会发送到电机。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.note);
        HomeWindow w(c.chinese, {}, kStart);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
        // The fixture's preferences point at a bridge address, so the link is not USB and the
        // dialog must report that MIT is absent.
        ASSERT_FALSE(w.page->state().usbMode()) << "the fixture's link is the bridge";
        w.page->state().switchMode(3);
        Posometer *position = w.page->gauges()->current()->posometer();
        ASSERT_NE(position, nullptr);
        // A point 40 % of the dial's height above its centre. A right click there opens the
        // dialog.
        const QPoint onDial = position->rect().center() - QPoint(0, position->height() * 4 / 10);
        QTest::mouseClick(position, Qt::RightButton, {}, onDial);
        auto *dialog = qobject_cast<MitDialog *>(position->openDialog());
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->linkHasMit());
        EXPECT_TRUE(dialog->noMitNote()->isVisible());
        EXPECT_EQ(dialog->noMitNote()->text(), QString::fromUtf8(c.note));

        // Typing changes nothing and Enter sends nothing: the dialog just closes.
        const double kp = position->kp();
        QTest::keyClicks(dialog->field(MitDialog::Kp), QStringLiteral("99"));
        EXPECT_EQ(position->kp(), kp);
        // Return closes the dialog without sending anything. The stored mitKp still equals the
        // value from before the typing.
        QTest::keyClick(dialog->field(MitDialog::Kp), Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return position->openDialog() == nullptr; }));
        EXPECT_EQ(w.page->state().values().mitKp, kp) << "nothing stored as if it had been sent";
    }
}

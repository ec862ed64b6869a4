// The home page's own controls, offscreen with real widgets: the mode bar, the page buttons and
// the drawers with the edge swipe.
#include "support/wait.h"
#include "ui/home/nav_bar.h"
#include "ui/home/page_buttons.h"
#include "ui/home/side_drawer.h"
#include "ui/instruments/gauge_touch.h"
#include "ui/instruments/speedometer.h"
#include "ui/shell/size_fit.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace rv {
namespace {

// Every test starts from the same size-fit state: SizeFit is set up for a 540 by 900 screen at
// scale 1.0 before each one, which is what the 540-wide widgets below are laid out against.
struct HomeWidgets : ::testing::Test
{
    void SetUp() override { SizeFit::initialize(QSizeF(540, 900), 1.0); }
};

// Reads the bar's geometry as it is now and returns the centre of the label at `index`, rounded to
// whole pixels, so clicks land on the item wherever the layout puts it; `index` must be a valid
// item index.
QPoint itemCentre(const MyNavBar &bar, int index)
{
    const NavBarGeometry g = bar.geometryNow();
    return g.labelRects[static_cast<std::size_t>(index)].center().toPoint();
}

TEST_F(HomeWidgets, modeBarCallsBackOnlyForANewItemAndGlidesItsBubbleThere)
{
    // Collects every index the bar reports through its callback, in order, so the test can check
    // both which taps called back and how many did.
    std::vector<int> taps;
    MyNavBar bar(DwLocalizations(false), [&](int i) { taps.push_back(i); });
    bar.resize(540, bar.sizeHint().height());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));

    QTest::mouseClick(&bar, Qt::LeftButton, {}, itemCentre(bar, 0));
    EXPECT_TRUE(taps.empty()) << "the selected item does nothing";
    // Item 2 is clicked twice and item 3 is right-clicked; only the first click on 2 is a new
    // left-click selection, so `taps` ends as just {2}.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, itemCentre(bar, 2));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, itemCentre(bar, 2));
    QTest::mouseClick(&bar, Qt::RightButton, {}, itemCentre(bar, 3));
    EXPECT_EQ(taps, (std::vector<int>{2}));
    EXPECT_EQ(bar.selectedIndex(), 2);
    // The bubble ends over the chosen item.
    ASSERT_TRUE(test::waitUntil([&] {
        // Four equal items share 540 px, so item 2's centre is 540 × 2.5 / 4 = 337.5; the bubble
        // glides there, hence the wait and the half-pixel tolerance.
        return std::abs(bar.geometryNow().bubbleCentre.x() - 540.0 * 2.5 / 4) < 0.5;
    }));

    // Selecting from code moves the selection without calling back, so `taps` keeps its single
    // entry.
    bar.setSelectedIndex(1);
    EXPECT_EQ(taps.size(), 1u) << "the page's own selection does not call back";
}

TEST_F(HomeWidgets, modeBarGeometryKeepsEveryItemInsideItsQuarterAndTheBubbleOnTheWidget)
{
    const QSizeF size(540, 80);
    for (double position : {0.0, 1.5, 3.0}) {
        const NavBarGeometry g = navBarGeometry(size, 56, position, 45, 14);
        SCOPED_TRACE(position);
        // Each quarter is 540 / 4 = 135 wide and the bubble sits at the middle of `position`'s
        // quarter, even between items: 1.5 gives 135 × 2 = 270.
        EXPECT_NEAR(g.bubbleCentre.x(), 135 * (position + 0.5), 1e-9);
        // The bubble's top edge, centre minus radius, must not rise above the widget's top.
        EXPECT_GE(g.bubbleCentre.y() - g.bubbleRadius, -1e-9);
        for (int i = 0; i < NavBarGeometry::kItems; ++i) {
            const QRectF icon = g.iconRects[static_cast<std::size_t>(i)];
            EXPECT_GE(icon.left(), 135 * i);
            EXPECT_LE(icon.right(), 135 * (i + 1));
            EXPECT_LE(g.labelRects[static_cast<std::size_t>(i)].bottom(), 80 + 1e-9);
            EXPECT_GE(icon.top(), g.barRect.top());
        }
    }
}

TEST_F(HomeWidgets, modeBarLabelsInBothLanguages)
{
    const struct
    {
        bool chinese;
        std::vector<const char *> labels;
    } cases[] = {{true, {"速度控制", "力矩控制", "位置控制", "MIT模式"}}, {false, {"SPEED", "TORQUE", "POSITION", "MIT"}}};
    for (const auto &c : cases) {
        MyNavBar bar(DwLocalizations(c.chinese), {});
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bar.label(i), QString::fromUtf8(c.labels[static_cast<std::size_t>(i)]));
    }
}

TEST_F(HomeWidgets, pageButtonsReportTheirIndexAndTheThirdFollowsTheLinkMode)
{
    bool usb = false;
    std::vector<int> taps;
    // The third argument is the link-mode predicate the row reads; `usb` is captured by reference
    // so the test can flip it later.
    MyBottomButtonRow row(DwLocalizations(false), [&](int i) { taps.push_back(i); }, [&] { return usb; });
    row.resize(540, 100);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(row.button(i), Qt::LeftButton);
    EXPECT_EQ(taps, (std::vector<int>{0, 1, 2, 3}));

    const struct
    {
        bool chinese;
        bool usb;
        const char *third;
    } cases[] = {{false, false, "DATA"}, {false, true, "ODrive"}, {true, false, "数据存储"}, {true, true, "ODrive参数"}};
    for (const auto &c : cases)
        EXPECT_EQ(MyBottomButtonRow::labelFor(DwLocalizations(c.chinese), 2, c.usb), QString::fromUtf8(c.third));

    EXPECT_EQ(row.button(2)->label(), QStringLiteral("DATA"));
    // Flipping the flag alone changes nothing; `refresh` makes the row read the predicate again,
    // and only the third label changes.
    usb = true;
    row.refresh();
    EXPECT_EQ(row.button(2)->label(), QStringLiteral("ODrive"));
    EXPECT_EQ(row.button(0)->label(), QStringLiteral("PARAMETERS"));
    EXPECT_EQ(row.button(3)->label(), QStringLiteral("DEBUG"));
}

// A bare 540 × 800 page with a 300 px left and a 315 px right drawer; the page owns both drawers
// as their parent. The swipe is declared after `page`, so it is destroyed before the page it
// watches, and its last hook blocks swipes while either drawer is open.
struct DrawerPage
{
    QWidget page;
    SideDrawer *left;
    SideDrawer *right;
    std::unique_ptr<EdgeSwipe> swipe;

    DrawerPage()
    {
        page.resize(540, 800);
        left = new SideDrawer(SideDrawer::Side::Left, &page);
        right = new SideDrawer(SideDrawer::Side::Right, &page);
        left->setPanelWidth(300);
        right->setPanelWidth(315);
        swipe = std::make_unique<EdgeSwipe>(
            &page, [this] { left->open(); }, [this] { right->open(); },
            [this] { return left->isOpen() || right->isOpen(); });
        page.show();
    }

    // A press at `from` dragged horizontally by `dx` in `steps` equal moves, then released.
    void drag(QPoint from, int dx, int steps = 10)
    {
        // The press goes to the child under the point when there is one, as a real finger's would
        // (a gauge, say), with coordinates mapped from the page into that widget.
        QWidget *target = page.childAt(from) ? page.childAt(from) : &page;
        QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(&page, from));
        for (int step = 1; step <= steps; ++step) {
            // Integer steps: dx 120 over 10 steps moves 12 px each; with `steps` 1 the whole
            // distance comes in a single move.
            const QPoint at = from + QPoint(dx * step / steps, 0);
            // The move is built by hand with the left button held, so the receiver sees it as part
            // of a drag.
            QMouseEvent move(QEvent::MouseMove, QPointF(target->mapFrom(&page, at)),
                             QPointF(page.mapToGlobal(at)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
        }
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(&page, from + QPoint(dx, 0)));
    }
};

TEST_F(HomeWidgets, aSwipeFromWithinAHundredPixelsOfAnEdgeOpensThatSidesDrawer)
{
    // The right-side starts mirror the left ones: 530 and 445 are 10 and 95 px from the right
    // edge, 300 is 240 px from it, and moving toward the nearer edge opens nothing.
    const struct
    {
        int startX;
        int dx;
        bool leftOpens;
        bool rightOpens;
    } cases[] = {
        {10, 120, true, false},   // from the left edge inwards
        {95, 120, true, false},   // still within 100 px
        {150, 120, false, false}, // too far from the edge
        {530, -120, false, true}, // from the right edge inwards
        {445, -120, false, true},
        {300, -120, false, false},
        {10, -5, false, false},   // outwards, or too short
        {530, 20, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.startX);
        // A fresh page for each case, so a drawer opened by one case cannot block the next case's
        // swipe.
        DrawerPage d;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.page));
        QSignalSpy leftOpened(d.left, &SideDrawer::opened);
        QSignalSpy rightOpened(d.right, &SideDrawer::opened);
        d.drag(QPoint(c.startX, 400), c.dx);
        EXPECT_EQ(d.left->isOpen(), c.leftOpens);
        EXPECT_EQ(d.right->isOpen(), c.rightOpens);
        EXPECT_EQ(leftOpened.count(), c.leftOpens ? 1 : 0);
        EXPECT_EQ(rightOpened.count(), c.rightOpens ? 1 : 0);
    }
}

TEST_F(HomeWidgets, aDrawerClosesOnAClickBesideItsPanelOrEscapeAndSaysSoOnce)
{
    DrawerPage d;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.page));
    QSignalSpy closed(d.left, &SideDrawer::closed);
    d.left->open();
    // Opening is animated; the panel only reaches its final geometry once `reveal` is 1.0.
    ASSERT_TRUE(test::waitUntil([&] { return d.left->reveal() == 1.0; }));
    EXPECT_EQ(d.left->panel()->geometry(), QRect(0, 0, 300, 800));

    // A click at x = 100 falls on the 300 px panel; x = 450 falls beside it and closes the drawer.
    QTest::mouseClick(d.left, Qt::LeftButton, {}, QPoint(100, 400));
    EXPECT_TRUE(d.left->isOpen()) << "a click on the panel keeps it open";
    QTest::mouseClick(d.left, Qt::LeftButton, {}, QPoint(450, 400));
    EXPECT_FALSE(d.left->isOpen());
    ASSERT_TRUE(test::waitUntil([&] { return d.left->isHidden(); }));
    // `closed` fires once the drawer has hidden, and exactly once for a single close.
    EXPECT_EQ(closed.count(), 1);

    d.right->open();
    ASSERT_TRUE(test::waitUntil([&] { return d.right->reveal() == 1.0; }));
    // The right panel is aligned to the right edge: 540 − 315 = 225.
    EXPECT_EQ(d.right->panel()->geometry(), QRect(540 - 315, 0, 315, 800));
    // The swipe's block-while-open hook is true because the right drawer is open, so this drag
    // from the left edge must not open the left drawer.
    d.drag(QPoint(10, 400), 150);
    EXPECT_FALSE(d.left->isOpen()) << "no swipe while a drawer is open";
    QTest::keyClick(d.right, Qt::Key_Escape);
    EXPECT_FALSE(d.right->isOpen());
}

// A swipe, a lost mouse or a hidden dial all end the gesture the gauge holds: its long press
// never fires a target afterwards, and the next press works as usual.
TEST_F(HomeWidgets, aGaugeThatLosesItsPressSendsNoTargetLaterAndTakesTheNextPress)
{
    // Three ways the gauge can lose a press it holds: an edge swipe that takes the drag, an ungrab
    // event, and hiding the gauge.
    enum class Loss { EdgeSwipe, Ungrab, Hide };
    for (Loss loss : {Loss::EdgeSwipe, Loss::Ungrab, Loss::Hide}) {
        SCOPED_TRACE(static_cast<int>(loss));
        DrawerPage d;
        // Every target value the gauge reports lands here; the test expects none after a lost
        // press and exactly one after the following tap.
        QList<double> targets;
        auto *gauge = new Speedometer(DwLocalizations(false), true, QStringLiteral("speed"), 750, {},
                                      [&](double v) { targets << v; }, 360, 0, 0, true, &d.page);
        // The dial reaches into the left edge zone, as the portrait page's big gauge does.
        gauge->move(-17, 100);
        gauge->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.page));
        const QRectF dial = gauge->faceGeometry().dialRect;
        // A point 30 px inside the dial's left edge, in page coordinates; the next two checks make
        // sure it lies in the swipe zone and that the gauge is the top child there, so one press
        // both starts a swipe and hits the gauge.
        const QPoint onFace = gauge->mapTo(&d.page, QPointF(dial.left() + 30, dial.center().y()).toPoint());
        ASSERT_LT(onFace.x(), EdgeSwipe::kEdgeWidth);
        ASSERT_EQ(d.page.childAt(onFace), gauge);

        switch (loss) {
        case Loss::EdgeSwipe:
            // One long move, as a quick finger (or xdotool) gives: the gauge sees no move at all.
            d.drag(onFace, 120, 1);
            EXPECT_TRUE(d.left->isOpen());
            d.left->close();
            ASSERT_TRUE(test::waitUntil([&] { return d.left->isHidden(); }));
            break;
        case Loss::Ungrab: {
            QTest::mousePress(gauge, Qt::LeftButton, {}, gauge->mapFrom(&d.page, onFace));
            QEvent lost(QEvent::UngrabMouse);
            QApplication::sendEvent(gauge, &lost);
            break;
        }
        case Loss::Hide:
            QTest::mousePress(gauge, Qt::LeftButton, {}, gauge->mapFrom(&d.page, onFace));
            gauge->hide();
            gauge->show();
            break;
        }
        // Whatever the loss, the gauge must no longer have a long press waiting.
        EXPECT_FALSE(gauge->touch()->longPressPending());
        // Firing the timeout by hand must still send no target, since the gesture has already
        // ended.
        gauge->touch()->longPressTimeout(); // as if a stale timer fired anyway
        if (loss != Loss::EdgeSwipe) // the swipe swallowed its release; here one still comes
            QTest::mouseRelease(gauge, Qt::LeftButton, {}, gauge->mapFrom(&d.page, onFace));
        EXPECT_TRUE(targets.isEmpty()) << targets.value(0);

        // Not stuck: a tap on the dial sets one target.
        QTest::mouseClick(gauge, Qt::LeftButton, {}, gauge->mapFrom(&d.page, onFace));
        EXPECT_EQ(targets.size(), 1);
    }
}

} // namespace
} // namespace rv

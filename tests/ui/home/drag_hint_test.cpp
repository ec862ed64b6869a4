// The hint that a dial is dragged by pressing and holding it: shown after the first drag made
// without the hold (which moves nothing), and not again once the user has dragged with it.
#include "home_fixture.h"

#include "ui/home/gauge_group.h"
#include "ui/instruments/drag_hint.h"
#include "ui/instruments/gauge_touch.h"
#include "ui/instruments/speedometer.h"

#include <gtest/gtest.h>

#include <QTest>

namespace rv::test {
namespace {

const QString kHint = QStringLiteral("To drag the target, press and hold the dial a moment, then drag");

int hints(const RecordingToasts &toasts)
{
    int n = 0;
    for (const auto &t : toasts.toasts)
        n += t.kind == ToastKind::Lasting && t.message == kHint;
    return n;
}

// A press at `from` that moves to `to` and lets go, held first when `hold` is set.
void drag(InteractiveGauge *dial, QPointF from, QPointF to, bool hold)
{
    QTest::mousePress(dial, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    if (hold)
        dial->touch()->longPressTimeout();
    QTest::mouseMove(dial, to.toPoint());
    QTest::mouseRelease(dial, Qt::LeftButton, Qt::NoModifier, to.toPoint());
}

TEST(DragHint, aDragWithoutTheHoldShowsTheHintOnceAndNeverAfterAHeldDrag)
{
    HomeWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    w.page->runningChanged(true);
    Speedometer *dial = w.page->gauges()->current()->speedometer();
    const QPointF c = QRectF(dial->rect()).center();
    const QPointF from = c + QPointF(-dial->width() / 4.0, -dial->height() / 4.0);
    const QPointF to = from + QPointF(3 * GaugeTouch::kSlop, 0);

    drag(dial, from, to, false);
    EXPECT_EQ(hints(w.toasts), 1);
    EXPECT_EQ(w.toasts.toasts.back().position, ToastPosition::centre());
    // A tap or a second slip does not repeat it.
    QTest::mouseClick(dial, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    drag(dial, from, to, false);
    EXPECT_EQ(hints(w.toasts), 1);
}

TEST(DragHint, theRuleByTable)
{
    const struct
    {
        const char *name;
        std::vector<bool> drags; // held or not, in order
        std::vector<bool> shown;
    } cases[] = {
        {"first drag without the hold", {false}, {true}},
        {"only once", {false, false, false}, {true, false, false}},
        {"a held drag first: never", {true, false}, {false, false}},
        {"learned after the hint", {false, true, false}, {true, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DragHintRule rule;
        std::vector<bool> shown;
        for (bool held : c.drags)
            shown.push_back(rule.dragEnded(held));
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(DragHint, aStoppedDialOrAHeldDragGivesNoHint)
{
    HomeWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    Speedometer *dial = w.page->gauges()->current()->speedometer();
    const QPointF from = QRectF(dial->rect()).center() + QPointF(-dial->width() / 4.0, 0);
    const QPointF to = from + QPointF(0, 3 * GaugeTouch::kSlop);
    drag(dial, from, to, false); // stopped: the dial ignores touches, nothing to explain
    EXPECT_EQ(hints(w.toasts), 0);
    w.page->runningChanged(true);
    drag(dial, from, to, true);
    drag(dial, from, to, false);
    EXPECT_EQ(hints(w.toasts), 0);
}

} // namespace
} // namespace rv::test

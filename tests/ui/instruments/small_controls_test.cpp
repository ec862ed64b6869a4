// The integer stepper and the slide transition.
#include "ui/instruments/numchangewidget.h"
#include "ui/instruments/slidetransitionx.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace rv {
namespace {

// The int limits let the cases check that a step stops at the ends of the range instead of
// wrapping.
constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// Each case clicks one button once on a fresh widget, then checks the value, the field's text and
// what the callback heard.
TEST(NumChangeWidget, buttonsStepAndStopAtTheirLimits)
{
    struct Case
    {
        const char *what;
        int start;
        bool plus;
        int expected;
        bool reported;
    };
    const Case cases[] = {
        {"- at 0 does nothing", 0, false, 0, false},
        {"+ at 0 gives 1", 0, true, 1, true},
        {"- at 5 gives 4", 5, false, 4, true},
        {"- below 0 keeps going", -3, false, -4, true},
        {"+ saturates at the largest integer", kMax, true, kMax, false},
        {"+ just below the limit reaches it", kMax - 1, true, kMax, true},
        {"- at the smallest integer does not wrap", kMin, false, kMin, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NumChangeWidget w(c.start);
        std::vector<int> reports;
        w.setOnValueChanged([&](int v) { reports.push_back(v); });
        QTest::mouseClick(c.plus ? w.plusButton() : w.minusButton(), Qt::LeftButton);
        EXPECT_EQ(w.value(), c.expected);
        EXPECT_EQ(w.field()->text(), QString::number(c.expected));
        // A click that moves the value reports the new value once; a click that leaves it where it
        // was reports nothing.
        EXPECT_EQ(reports, c.reported ? std::vector<int>{c.expected} : std::vector<int>{});
    }
}

TEST(NumChangeWidget, typedIntegersAreTakenAndOtherTextIsNot)
{
    NumChangeWidget w(7);
    std::vector<int> reports;
    w.setOnValueChanged([&](int v) { reports.push_back(v); });
    // With the field empty, the keys build "-", "-1", "-12" one at a time; "-" is not an integer
    // and is not reported, while "-1" and "-12" each are, which gives the two reports.
    w.field()->clear();
    QTest::keyClicks(w.field(), QStringLiteral("-12"));
    EXPECT_EQ(w.value(), -12);
    EXPECT_EQ(reports, (std::vector<int>{-1, -12}));
    // "-12x" does not parse as an integer, so the value stays -12 and no third report arrives.
    QTest::keyClicks(w.field(), QStringLiteral("x"));
    EXPECT_EQ(w.value(), -12);
    EXPECT_EQ(reports.size(), 2u);
    w.field()->selectAll();
    // The eleven nines replace the selection one digit at a time. Nine nines, 999999999, still fit
    // in an int, but ten nines exceed 2147483647. So the value stays at the last text that parsed.
    QTest::keyClicks(w.field(), QStringLiteral("99999999999"));
    EXPECT_EQ(w.value(), 999999999) << "the last value that was an integer";

    // A value set by the owner is shown, not reported back.
    reports.clear();
    // The owner's setValue changes the field's text but does not call the value callback.
    w.setValue(3);
    EXPECT_EQ(w.field()->text(), QStringLiteral("3"));
    EXPECT_TRUE(reports.empty());
}

TEST(SlideTransitionX, newChildEntersFromTheRightAndTheOldOneLeavesLeft)
{
    // For a width of 300, incoming goes from 300 to 0 and outgoing from 0 to -300, so at t = 0.5
    // they are 150 and -150, one width apart at each point checked.
    const auto at = [](double t) { return SlideTransitionX::offsetsAt(t, 300); };
    EXPECT_DOUBLE_EQ(at(0).incoming, 300);
    EXPECT_DOUBLE_EQ(at(0).outgoing, 0);
    EXPECT_DOUBLE_EQ(at(0.5).incoming, 150);
    EXPECT_DOUBLE_EQ(at(0.5).outgoing, -150);
    EXPECT_DOUBLE_EQ(at(1).incoming, 0);
    EXPECT_DOUBLE_EQ(at(1).outgoing, -300);

    SlideTransitionX slide;
    slide.resize(300, 100);
    slide.show();
    QSignalSpy left(&slide, &SlideTransitionX::childLeft);
    auto *a = new QWidget;
    auto *b = new QWidget;
    slide.setChild(a);
    EXPECT_FALSE(slide.isAnimating()) << "the first child appears at once";
    EXPECT_EQ(a->geometry(), QRect(0, 0, 300, 100));

    slide.setChild(b);
    EXPECT_TRUE(slide.isAnimating());
    EXPECT_EQ(b->x(), 300);
    // The animation is driven to the frames looked at, not waited for.
    slide.animation()->setCurrentTime(SlideTransitionX::kDurationMs / 2);
    EXPECT_EQ(b->x(), 150);
    EXPECT_EQ(a->x(), -150);
    EXPECT_TRUE(left.isEmpty());
    // At the full duration the slide ends: b fills the box, a is hidden but kept as a child, and
    // childLeft carries a once.
    slide.animation()->setCurrentTime(SlideTransitionX::kDurationMs);
    EXPECT_FALSE(slide.isAnimating());
    EXPECT_EQ(b->geometry(), QRect(0, 0, 300, 100));
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(a->parentWidget(), &slide) << "hidden, not deleted";
    ASSERT_EQ(left.count(), 1);
    EXPECT_EQ(left.takeFirst().at(0).value<QWidget *>(), a);

    // A change in the middle of a slide ends it: the child that was leaving is gone at once.
    slide.setChild(a);
    // At a fifth of the way, a is entering and b is leaving.
    slide.animation()->setCurrentTime(SlideTransitionX::kDurationMs / 5);
    // Going back to b mid-slide ends the slide at once and emits childLeft for b. b then enters
    // again, and a leaves when this new slide finishes.
    slide.setChild(b);
    ASSERT_EQ(left.count(), 1);
    EXPECT_EQ(left.takeFirst().at(0).value<QWidget *>(), b) << "b had just begun to leave";
    EXPECT_FALSE(b->isHidden()) << "and enters again";
    slide.animation()->setCurrentTime(SlideTransitionX::kDurationMs);
    ASSERT_EQ(left.count(), 1);
    EXPECT_EQ(left.takeFirst().at(0).value<QWidget *>(), a);

    // b is already the current child, so no slide starts.
    slide.setChild(b);
    EXPECT_FALSE(slide.isAnimating()) << "the same child again does nothing";
}

} // namespace
} // namespace rv

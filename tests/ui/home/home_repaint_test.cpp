// What the home page repaints while what it shows does not change: the displays beside the big
// gauge move on their own without dragging the gauge along.
#include "home_fixture.h"

#include "ui/home/gauge_group.h"
#include "ui/home/paint_tally.h"
#include "ui/instruments/speedometer.h"
#include "ui/instruments/waveloading.h"

#include <gtest/gtest.h>

namespace rv {
namespace {

TEST(HomeRepaint, theBigGaugeIsNotRepaintedWhileTheWavesRollBesideIt)
{
    test::HomeWindow home;
    ASSERT_TRUE(test::waitUntil([&] { return home.window.isVisible() && home.page->wave()->isVisible(); }));
    Speedometer *gauge = home.page->gauges()->current()->speedometer();
    ASSERT_NE(gauge, nullptr);
    // As with a motor on a live link: no grey look, which is drawn over the whole group at once.
    home.page->updateStale(false);
    test::waitUntil([] { return false; }, 300); // the first pictures settle

    PaintTally paints;
    paints.watch(gauge);
    paints.watch(home.page->wave());
    // A new power level sets the waves rolling; the gauge's values stay as they are.
    home.page->wave()->updateProgress(0.5);
    ASSERT_TRUE(home.page->wave()->isAnimating());
    ASSERT_TRUE(test::waitUntil([&] { return paints.paints(home.page->wave()) >= 5; }));
    EXPECT_EQ(paints.paints(gauge), 0);
}

} // namespace
} // namespace rv

// What the home page repaints while what it shows does not change: the displays beside the big
// gauge move on their own without dragging the gauge along.
#include "home_fixture.h"

#include "ui/home/gauge_group.h"
#include "ui/home/paint_tally.h"
#include "ui/instruments/minitorqometer.h"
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

TEST(HomeRepaint, theTemperatureLabelIsNotRepaintedWhenTheGaugesAroundItMove)
{
    // A window low enough that the row of small gauges reaches up into the big gauge's box.
    test::HomeWindow home(false, {}, QSize(540, 700));
    ASSERT_TRUE(test::waitUntil([&] { return home.window.isVisible() && home.page->wave()->isVisible(); }));
    GaugeSet *set = home.page->gauges()->current();
    Speedometer *gauge = set->speedometer();
    ASSERT_NE(gauge, nullptr);
    ASSERT_NE(set->miniTorqometer(), nullptr);
    ASSERT_TRUE(set->temperatureLabel()->geometry().intersects(gauge->geometry()));
    home.page->updateStale(false);
    home.page->runningChanged(true);
    home.page->updateTemperatures(31, 28);
    ASSERT_FALSE(set->temperatureLabel()->text().isEmpty());
    test::waitUntil([] { return false; }, 300); // the first pictures settle

    PaintTally paints;
    paints.watch(gauge);
    paints.watch(set->miniTorqometer());
    paints.watch(set->temperatureLabel());
    // Needles on both sides of the label move, one frame after the other.
    for (int i = 1; i <= 10; ++i) {
        const long before = paints.paints(gauge);
        home.page->updateSpeedMeas(40.0 * i);
        home.page->updateTorqueMeas(15.0 * i);
        ASSERT_TRUE(test::waitUntil([&] { return paints.paints(gauge) > before; }));
    }
    ASSERT_TRUE(test::waitUntil([&] { return paints.paints(set->miniTorqometer()) > 0; }));
    EXPECT_EQ(paints.paints(set->temperatureLabel()), 0);
}

} // namespace
} // namespace rv

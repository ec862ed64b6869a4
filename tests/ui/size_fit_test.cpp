/*
 * Checks that SizeFit turns a physical screen size and a device pixel ratio into a portrait
 * logical size and a scale factor, and that rv::px multiplies by that scale. Every initialize call
 * replaces the class-wide values, so each case reads only what its own call set.
 */
#include "ui/shell/int_extension.h"
#include "ui/shell/size_fit.h"

#include <gtest/gtest.h>

using rv::SizeFit;

namespace {

// Expected results for one physical size and ratio.
struct Case
{
    QSizeF physical;
    double ratio;
    double screenWidth, screenHeight, scale;
};

TEST(SizeFit, measuresTheLongerLogicalSideAgainstTheDesignHeight)
{
    // The scale is the longer logical side over 800. For example, 1800 / 2 = 900 gives 900 / 800 =
    // 1.125, and 1920 / 1.5 = 1280 gives 1.6.
    const Case cases[] = {
        {{1080, 1800}, 2.0, 540, 900, 1.125},  // our window at ratio 2
        {{1800, 1080}, 2.0, 540, 900, 1.125},  // the same turned to landscape
        {{540, 900}, 1.0, 540, 900, 1.125},
        {{1200, 1920}, 1.5, 800, 1280, 1.6},
        {{540, 900}, 0.0, 540, 900, 1.125},    // a screen that reports no ratio counts as 1
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.physical.width() << "x" << c.physical.height() << " @" << c.ratio);
        SizeFit::initialize(c.physical, c.ratio);
        EXPECT_DOUBLE_EQ(SizeFit::physicalWidth(), std::min(c.physical.width(), c.physical.height()));
        EXPECT_DOUBLE_EQ(SizeFit::physicalHeight(), std::max(c.physical.width(), c.physical.height()));
        EXPECT_DOUBLE_EQ(SizeFit::screenWidth(), c.screenWidth);
        EXPECT_DOUBLE_EQ(SizeFit::screenHeight(), c.screenHeight);
        EXPECT_DOUBLE_EQ(SizeFit::scale(), c.scale);
        EXPECT_DOUBLE_EQ(rv::px(20), 20 * c.scale);
    }
}

TEST(SizeFit, startsFromTheWindowStartSizeOnThePrimaryScreen)
{
    SizeFit::initialize(QSizeF(100, 100), 1.0);
    // The no-argument form discards the 100x100 set just before and uses the 540x900 start size,
    // so px(20) = 20 * 1.125.
    SizeFit::initialize();
    EXPECT_DOUBLE_EQ(SizeFit::screenWidth(), 540);
    EXPECT_DOUBLE_EQ(SizeFit::screenHeight(), 900);
    EXPECT_DOUBLE_EQ(rv::px(20), 22.5);
}

} // namespace

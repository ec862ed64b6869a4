// The MIT set's arrangement decided from rectangles: the design where it fits, else the position
// gauge first, else smaller gauges, else the row's gap closed; never over the corners.
#include "ui/home/mit_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace rv;

TEST(MitLayout, designArrangementWhereItFitsOtherwiseAnotherThatLeavesTheCornersClear)
{
    const int gap = 51;
    // The status row's corners as the start-size window has them, 14 pixels above the set.
    const QList<QRect> startCorners{QRect(18, -14, 85, 85), QRect(438, -14, 85, 85)};
    const struct
    {
        const char *name;
        int designSide; // of a gauge's box
        QSize area;
        QList<QRect> keepOut;
        MitArrangement expected;
        bool shrunk;
    } cases[] = {
        {"wide window: the row passes between the corners", 216, QSize(720, 463),
         {QRect(18, -38, 85, 85), QRect(618, -38, 85, 85)}, MitArrangement::Design, false},
        {"start size: the row would cover the corners and, moved down, run past the bottom", 216,
         QSize(540, 463), startCorners, MitArrangement::PositionFirst, false},
        {"start size, lower corners: room for the row under them", 216, QSize(540, 560), startCorners,
         MitArrangement::Design, false},
        {"landscape drawer: the bigger gauges shrink to fit its width", 269, QSize(488, 551), {},
         MitArrangement::Design, true},
        {"narrower than the row at the smallest size", 216, QSize(460, 300), {}, MitArrangement::Squeezed, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // As the gauges' faces are: the dial grows with the size, the back disc is fixed.
        const auto gaugeBox = [&c](double scale) {
            const int side = std::max(static_cast<int>(std::ceil(c.designSide * scale)), 216);
            return QSize(side, side);
        };
        const MitLayout l = layoutMitGauges(MitLayoutInput{c.area, gaugeBox, gap, c.keepOut});
        EXPECT_EQ(l.arrangement, c.expected);
        if (c.expected != MitArrangement::Squeezed)
            EXPECT_EQ(l.scale < 1, c.shrunk);
        for (const QRect &g : {l.speed, l.torque, l.position}) {
            EXPECT_EQ(g.size(), gaugeBox(l.scale));
            for (const QRect &k : c.keepOut)
                EXPECT_FALSE(g.intersects(k));
            if (c.expected != MitArrangement::Squeezed)
                EXPECT_TRUE(QRect(QPoint(0, 0), c.area).contains(g));
        }
        EXPECT_FALSE(l.speed.intersects(l.torque));
        EXPECT_FALSE(l.speed.intersects(l.position));
        EXPECT_FALSE(l.torque.intersects(l.position));
        EXPECT_LT(l.speed.right(), l.torque.left()) << "speed left of torque";
        if (c.expected == MitArrangement::Design)
            EXPECT_GT(l.position.top(), l.speed.bottom()) << "the position gauge under the row";
        if (c.expected != MitArrangement::Squeezed && !c.shrunk)
            EXPECT_EQ(l.torque.left() - l.speed.right() - 1, gap) << "the design gap";
    }
}

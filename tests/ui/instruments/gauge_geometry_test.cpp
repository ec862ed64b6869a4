// The gauges' computed geometry: scales, labels, the reference arc, needles and touch-to-value.
#include "ui/instruments/gauge_geometry.h"

#include <gtest/gtest.h>

#include <QLineF>

#include <cmath>
#include <limits>
#include <numbers>

using namespace rv;
using namespace rv::gauge;

namespace {

constexpr double kW = 360;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fills every field the geometry functions read, with size fixed to kW so expected lengths can be
// written as fractions of it; reference and measured default to 0 and the motor defaults to
// running.
DialInput dial(GaugeQuantity q, bool mini, double maxValue, double reference = 0, double measured = 0,
               bool running = true)
{
    DialInput in;
    in.quantity = q;
    in.mini = mini;
    in.running = running;
    in.maxValue = maxValue;
    in.reference = reference;
    in.measured = measured;
    in.size = kW;
    return in;
}

// Where a point at `radius` from the centre lies on the dial, `turns` clockwise from 12 o'clock.
QPointF onDial(double turns, double radius)
{
    // Turns become radians; x uses sin and y subtracts cos because screen y grows downward, so
    // turns 0.25 at radius 100 gives (280, 180), and turns 0 at radius 100 gives (180, 80).
    const double a = turns * 2 * std::numbers::pi;
    return {kW / 2 + radius * std::sin(a), kW / 2 - radius * std::cos(a)};
}

void expectNear(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

struct ScaleCase
{
    const char *name;
    GaugeQuantity quantity;
    bool mini;
    double maxValue;
    int markers;
    int majors;
    QStringList labels;   // all of them, in marker order; empty: no labels
};

// Collects label texts in marker order so a whole scale can be compared with one expected list.
QStringList allLabels(const DialGeometry &g)
{
    QStringList out;
    for (const DialLabel &l : g.labels)
        out << l.text;
    return out;
}

} // namespace

TEST(GaugeGeometry, scalesHaveTheirMarkersAndLabelsAfterRounding)
{
    // 17 majors split 1500 RPM into 16 steps of 93.75, so -656.25 shows as "-656" and -562.5 as
    // "-563": labels round to whole numbers, and halves round away from zero in both directions.
    const QStringList speed750{"-750", "-656", "-563", "-469", "-375", "-281", "-188", "-94", "0",
                               "94",   "188",  "281",  "375",  "469",  "563",  "656",  "750"};
    // Same 16 steps over 11 N.m give 0.6875 each; labels keep one decimal, so 2.75 becomes "2.8"
    // and 3.4375 becomes "3.4".
    const QStringList torque55{"-5.5", "-4.8", "-4.1", "-3.4", "-2.8", "-2.1", "-1.4", "-0.7", "0.0",
                               "0.7",  "1.4",  "2.1",  "2.8",  "3.4",  "4.1",  "4.8",  "5.5"};
    const QStringList degrees{"0", "30", "60", "90", "120", "150", "180", "210", "240", "270", "300", "330"};
    const QStringList mirrored{"750", "656", "563", "469", "375", "281", "188", "94", "0",
                               "-94", "-188", "-281", "-375", "-469", "-563", "-656", "-750"};
    // Every fifth marker is major in each form: 81 markers give 17 majors, 41 give 9 and 60 give
    // 12. The mini forms keep their markers but show no labels.
    const ScaleCase cases[] = {
        {"speed 750", GaugeQuantity::Speed, false, 750, 81, 17, speed750},
        {"torque 5.5", GaugeQuantity::Torque, false, 5.5, 81, 17, torque55},
        {"position", GaugeQuantity::Position, false, 0, 60, 12, degrees},
        {"mini speed", GaugeQuantity::Speed, true, 750, 41, 9, {}},
        {"mini torque", GaugeQuantity::Torque, true, 5.5, 41, 9, {}},
        {"mini position", GaugeQuantity::Position, true, 0, 60, 12, {}},
        // A range of 0 or non-finite keeps the markers and draws no labels.
        {"speed range 0", GaugeQuantity::Speed, false, 0, 81, 17, {}},
        {"speed range NaN", GaugeQuantity::Speed, false, kNaN, 81, 17, {}},
        {"speed range inf", GaugeQuantity::Speed, false, kInf, 81, 17, {}},
        // A negative range is a mirrored dial.
        {"speed range -750", GaugeQuantity::Speed, false, -750, 81, 17, mirrored},
    };
    for (const ScaleCase &c : cases) {
        SCOPED_TRACE(c.name);
        const DialGeometry g = dialScale(dial(c.quantity, c.mini, c.maxValue));
        // ASSERT rather than EXPECT, so a wrong count stops this case before the loops below walk
        // the markers.
        ASSERT_EQ(g.markers.size(), c.markers);
        int majors = 0;
        // major is a bool, so the sum counts the major markers.
        for (const DialMarker &m : g.markers)
            majors += m.major;
        EXPECT_EQ(majors, c.majors);
        EXPECT_EQ(allLabels(g), c.labels);
        // Only the mini form swaps the outer circle to its own constant; the large form reuses the
        // quantity colour.
        EXPECT_EQ(g.circleColour, c.mini ? QColor::fromRgba(kMiniOuterCircle) : g.colour);
    }
}

TEST(GaugeGeometry, markersAndLabelsSitWhereTheDialSaysRotatedByTheirTurn)
{
    // 81 markers spread over -0.4 to 0.4 turn are 0.01 turn apart, so marker 40 is at 0 and marker
    // 41 is at +0.01.
    const DialGeometry g = dialScale(dial(GaugeQuantity::Speed, false, 750));
    // The first marker is major, at -0.4 turn, from w/2.2 to w/2.32 from the centre.
    const DialMarker &first = g.markers.first();
    EXPECT_TRUE(first.major);
    EXPECT_DOUBLE_EQ(first.turns, -0.4);
    // The mean of the four corners is the quad's centre, expected half way between radii 163.64
    // and 155.17.
    const QPointF middle = (first.shape[0] + first.shape[1] + first.shape[2] + first.shape[3]) / 4;
    expectNear(middle, onDial(-0.4, (kW / 2.2 + kW / 2.32) / 2));
    // A minor marker is thinner and shorter: half-width w/400 down to w/2.26 from the centre.
    const DialMarker &minor = g.markers[41];   // +0.01 turn
    EXPECT_FALSE(minor.major);
    // Marker 40 is major and upright at 0 turns, so its bounding box is axis aligned: 2.4 px wide,
    // top at 180 − 163.64 = 16.36 and bottom at 180 − 155.17 = 24.83.
    const QRectF upright = dialScale(dial(GaugeQuantity::Speed, false, 750)).markers[40].shape.boundingRect();
    EXPECT_NEAR(upright.width(), 2 * kW / 300, 1e-9);
    EXPECT_NEAR(upright.top(), kW / 2 - kW / 2.2, 1e-9);
    EXPECT_NEAR(upright.bottom(), kW / 2 - kW / 2.32, 1e-9);
    // Labels: centred at (w/2, w/9) turned with their marker, size w/25.
    expectNear(g.labels.first().centre, onDial(-0.4, kW / 2 - kW / 9));
    expectNear(g.labels.last().centre, onDial(0.4, kW / 2 - kW / 9));
    EXPECT_DOUBLE_EQ(g.labels.first().fontSize, kW / 25);
    // kW/1.95 ≈ 184.6, so the outer circle reaches a little beyond the 180-pixel half dial.
    EXPECT_DOUBLE_EQ(g.circleRadius, kW / 1.95);
}

TEST(GaugeGeometry, arcColourRunsFromYellowToRedAndClampsEachChannel)
{
    // Channels interpolate linearly in turns from yellow at -0.4 to red at 0.3, so 0 turns lies
    // 0.4/0.7 = 4/7 of the way. The same line continues past 0.3 and each channel is clamped at
    // its limit.
    struct Case
    {
        double turns;
        QRgb colour;
    } const cases[] = {
        {-0.4, 0xFFFFEB3B}, // the low end: yellow
        {0.0, 0xFFFF9348},  // 4/7 of the way
        {0.3, 0xFFFF5252},  // red
        {0.4, 0xFFFF3C55},  // extrapolated beyond red
        {2.0, 0xFFFF0089},  // far beyond: green clamped to 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.turns);
        EXPECT_EQ(arcColour(c.turns).rgba(), c.colour);
    }
}

TEST(GaugeGeometry, referenceArcGrowsFromZeroTowardsTheReferenceAndIsCapped)
{
    // One arc indicator for every 4/kW ≈ 0.0111 turn.
    const double step = 4 / kW;
    struct Case
    {
        const char *name;
        GaugeQuantity quantity;
        double maxValue;
        double reference;
        int indicators;
        double lastTurns;
    } const cases[] = {
        {"quarter turn", GaugeQuantity::Speed, 750, 468.75, 23, 22 * step},
        {"zero", GaugeQuantity::Speed, 750, 0, 1, 0},
        {"negative", GaugeQuantity::Speed, 750, -200, 10, -9 * step},
        {"position 90", GaugeQuantity::Position, 0, 90, 23, 22 * step},
        {"torque at the end", GaugeQuantity::Torque, 5.5, 5.5, 37, 36 * step},
        // A huge typed target draws two turns and no more.
        {"1e9", GaugeQuantity::Speed, 750, 1e9, 181, 180 * step},
        {"-1e9", GaugeQuantity::Speed, 750, -1e9, 181, -180 * step},
        {"inf", GaugeQuantity::Speed, 750, kInf, 181, 180 * step},
        {"position 1e12", GaugeQuantity::Position, 0, 1e12, 181, 180 * step},
        {"NaN", GaugeQuantity::Speed, 750, kNaN, 0, 0},
        {"range 0", GaugeQuantity::Speed, 0, 100, 0, 0},
        {"range NaN", GaugeQuantity::Speed, kNaN, 100, 0, 0},
        // Mirrored dial: a positive reference grows counter-clockwise.
        {"range -750", GaugeQuantity::Speed, -750, 200, 10, -9 * step},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DialGeometry g = dialGeometry(dial(c.quantity, false, c.maxValue, c.reference));
        ASSERT_EQ(g.arc.size(), c.indicators);
        // The empty cases have no first or last indicator to check.
        if (g.arc.isEmpty())
            continue;
        EXPECT_DOUBLE_EQ(g.arc.first().turns, 0);
        EXPECT_NEAR(g.arc.last().turns, c.lastTurns, 1e-12);
        // Each indicator takes the colour of its own turn, not the reference's.
        for (const DialIndicator &i : g.arc)
            EXPECT_EQ(i.colour, arcColour(i.turns));
    }
    // One indicator, upright at 0: half-width w/80 from the top edge down to w/30.
    const QRectF box = dialGeometry(dial(GaugeQuantity::Speed, false, 750)).arc.first().shape.boundingRect();
    EXPECT_NEAR(box.left(), kW / 2 - kW / 80, 1e-9);
    EXPECT_NEAR(box.right(), kW / 2 + kW / 80, 1e-9);
    EXPECT_NEAR(box.top(), 0, 1e-9);
    EXPECT_NEAR(box.bottom(), kW / 30, 1e-9);
    // The small gauges draw no arc.
    EXPECT_TRUE(dialGeometry(dial(GaugeQuantity::Speed, true, 750, 400)).arc.isEmpty());
}

TEST(GaugeGeometry, needlesOnlyWhileRunningMeasuredFirstThenReference)
{
    struct Case
    {
        const char *name;
        DialInput in;
        int needles;
    } const cases[] = {
        {"stopped", dial(GaugeQuantity::Speed, false, 750, 468.75, -200, false), 0},
        {"running", dial(GaugeQuantity::Speed, false, 750, 468.75, -200, true), 2},
        {"mini running", dial(GaugeQuantity::Torque, true, 5.5, 1, 2, true), 2},
        {"mini stopped", dial(GaugeQuantity::Position, true, 0, 1, 2, false), 0},
        {"measured NaN", dial(GaugeQuantity::Speed, false, 750, 468.75, kNaN, true), 1},
        {"range 0", dial(GaugeQuantity::Speed, false, 0, 1, 1, true), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialGeometry(c.in).needles.size(), c.needles);
    }

    // At range 750, measured -375 is -0.2 turn and reference 468.75 is 0.25 turn. Both tips
    // (shape[2]) reach radius 144. The measured needle's base is 6 px wide and the reference
    // needle's base is about 10.29 px.
    const DialGeometry g = dialGeometry(dial(GaugeQuantity::Speed, false, 750, 468.75, -375, true));
    const DialNeedle &measured = g.needles[0];
    const DialNeedle &reference = g.needles[1];
    EXPECT_EQ(measured.colour.rgba(), kMeasuredNeedle);
    EXPECT_DOUBLE_EQ(measured.turns, -0.2);
    expectNear(measured.shape[2], onDial(-0.2, kW / 2.5));
    EXPECT_NEAR(QLineF(measured.shape[0], measured.shape[1]).length(), 2 * kW / 120, 1e-9);
    EXPECT_EQ(reference.colour.rgba(), kSpeedColour);
    EXPECT_DOUBLE_EQ(reference.turns, 0.25);
    expectNear(reference.shape[2], onDial(0.25, kW / 2.5));
    EXPECT_NEAR(QLineF(reference.shape[0], reference.shape[1]).length(), 2 * kW / 70, 1e-9);
    // Position needles: degrees / 360.
    EXPECT_DOUBLE_EQ(dialGeometry(dial(GaugeQuantity::Position, false, 0, 270, 90)).needles[1].turns, 0.75);
}

TEST(GaugeGeometry, colourAndTextsFollowTheQuantity)
{
    // With true, each quantity has its own colour; with false, all three share the same
    // translucent white.
    EXPECT_EQ(gaugeColour(GaugeQuantity::Speed, true).rgba(), 0xFF2F91FFu);
    EXPECT_EQ(gaugeColour(GaugeQuantity::Torque, true).rgba(), 0xFF2DEDBBu);
    EXPECT_EQ(gaugeColour(GaugeQuantity::Position, true).rgba(), 0xFF34C6E1u);
    for (GaugeQuantity q : {GaugeQuantity::Speed, GaugeQuantity::Torque, GaugeQuantity::Position})
        EXPECT_EQ(gaugeColour(q, false).rgba(), 0x4DFFFFFFu);
    // Speed and position keep one decimal and torque keeps two, with the unit appended and no
    // space; 468.75 rounds to "468.8".
    EXPECT_EQ(valueText(GaugeQuantity::Speed, 468.75), QStringLiteral("468.8RPM"));
    EXPECT_EQ(valueText(GaugeQuantity::Torque, -1.234), QStringLiteral("-1.23N.m"));
    EXPECT_EQ(valueText(GaugeQuantity::Position, 270), QStringLiteral("270.0°"));
}

TEST(GaugeGeometry, touchToValueFollowsTheDialAndGivesNothingAtTheExactCentre)
{
    // A 300 by 300 area puts the centre at (150, 150).
    const QSizeF area(300, 300);
    struct Case
    {
        const char *name;
        QPointF at;
        std::optional<double> turns;     // linear dials
        std::optional<double> degrees;   // position dial
    } const cases[] = {
        {"12 o'clock", {150, 10}, 0.0, 0.0},
        {"3 o'clock", {290, 150}, 0.25, 90.0},
        {"9 o'clock", {10, 150}, -0.25, 270.0},
        {"6 o'clock", {150, 290}, -0.4, 180.0},
        {"bottom gap, left", {140, 290}, -0.4, 180 + std::atan(10.0 / 140) * 180 / std::numbers::pi},
        {"bottom gap, right", {160, 290}, 0.4, 180 - std::atan(10.0 / 140) * 180 / std::numbers::pi},
        {"upper left", {50, 50}, -0.125, 315.0},
        {"lower right", {250, 250}, 0.375, 135.0},
        {"exact centre", {150, 150}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> turns = pos2Marker(c.at, area);
        const std::optional<double> degrees = pos2Degrees(c.at, area);
        // Presence is asserted before the values are dereferenced below.
        ASSERT_EQ(turns.has_value(), c.turns.has_value());
        ASSERT_EQ(degrees.has_value(), c.degrees.has_value());
        if (turns) {
            EXPECT_NEAR(*turns, *c.turns, 1e-12);
        }
        if (degrees) {
            EXPECT_NEAR(*degrees, *c.degrees, 1e-9);
        }
    }
    // A 0.25 turn tap scales by percentUnit(750) to 468.75, which implies 1875 units per turn.
    EXPECT_DOUBLE_EQ(*pos2Marker({290, 150}, area) * percentUnit(750), 468.75);
}

TEST(GaugeGeometry, faceLaysOutDiscsButtonAndTextsForEachForm)
{
    struct Case
    {
        const char *name;
        FaceInput in;
        double centreDisc;
        double buttonSide;
        // The first text's top is measured from the dial's top; for example, 6.7/8 of 360 is 301.5
        // px.
        double textTop;   // from the dial's top, as a fraction of gaugeSize
        QList<double> fontSizes;
    };
    auto input = [](GaugeQuantity q, bool mini, bool hasButton, bool mit) {
        FaceInput in;
        in.quantity = q;
        in.mini = mini;
        in.hasButton = hasButton;
        in.mit = mit;
        in.gaugeSize = kW;
        in.measured = 12.34;
        in.reference = 56.78;
        return in;
    };
    const Case cases[] = {
        {"speed", input(GaugeQuantity::Speed, false, true, false), 126, kW / 4, 6.7 / 8, {16, 20}},
        {"speed without button", input(GaugeQuantity::Speed, false, false, false), 100, kW / 4, 6.4 / 8, {12, 14}},
        {"position", input(GaugeQuantity::Position, false, true, false), 126, 82, 5.9 / 8, {16, 20}},
        {"position MIT", input(GaugeQuantity::Position, false, true, true), 126, 82, 5.7 / 8, {12, 14}},
        {"mini speed", input(GaugeQuantity::Speed, true, false, false), kW * 0.4, 0, 4.0 / 5, {10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FaceGeometry f = faceGeometry(c.in);
        ASSERT_EQ(f.discs.size(), 4);
        EXPECT_DOUBLE_EQ(f.discs.last().rect.width(), c.centreDisc);
        EXPECT_DOUBLE_EQ(f.buttonRect.width(), c.buttonSide);
        EXPECT_EQ(f.dialRect.size(), QSizeF(kW, kW));
        EXPECT_EQ(f.dialRect.center(), QPointF(f.size.width() / 2, f.size.height() / 2));
        ASSERT_EQ(f.texts.size(), c.fontSizes.size());
        EXPECT_NEAR(f.texts.first().rect.top() - f.dialRect.top(), kW * c.textTop, 1e-9);
        for (int i = 0; i < f.texts.size(); ++i)
            EXPECT_DOUBLE_EQ(f.texts[i].fontSize, c.fontSizes[i]);
        // The outer circle fits in the widget.
        EXPECT_GE(f.size.width(), 2 * kW / 1.95 + 2.5);
    }
    const FaceGeometry large = faceGeometry(input(GaugeQuantity::Torque, false, true, false));
    // The first text shows the measured value in the measured needle's colour, and the second
    // shows the reference.
    EXPECT_EQ(large.texts[0].text, QStringLiteral("12.34N.m"));
    EXPECT_EQ(large.texts[0].colour.rgba(), kMeasuredNeedle);
    EXPECT_EQ(large.texts[1].text, QStringLiteral("56.78N.m"));
    // The three outer discs of the large form have fixed pixel widths. The mini form's discs scale
    // with the size instead: 368, 240 and 198 at kW = 360.
    EXPECT_EQ(large.discs[0].rect.width(), 216);
    EXPECT_EQ(large.discs[1].rect.width(), 184);
    EXPECT_EQ(large.discs[2].rect.width(), 164);
    const FaceGeometry mini = faceGeometry(input(GaugeQuantity::Speed, true, false, false));
    EXPECT_EQ(mini.texts[0].text, QStringLiteral("12.3RPM"));
    EXPECT_DOUBLE_EQ(mini.discs[0].rect.width(), kW + 8);
    EXPECT_DOUBLE_EQ(mini.discs[1].rect.width(), kW * 2 / 3);
    EXPECT_DOUBLE_EQ(mini.discs[2].rect.width(), kW * 0.55);
}

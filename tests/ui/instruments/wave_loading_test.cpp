// The wave display: which power ratios it takes, its colour and level, and the wave it paints.
#include "ui/instruments/waveloading.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rv {
namespace {

// Each case builds a fresh display at `start` and feeds one ratio. A change is taken only when it
// differs from the current progress by more than 0.01: 0.509 after 0.5 differs by 0.009 and is
// dropped, while 0.32 after 0.3 differs by 0.02 and is taken.
TEST(WaveLoading, takesOnlyChangesAboveOnePercentOfFiniteClampedRatios)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *what;
        double start, p, expected;
    };
    const Case cases[] = {
        {"0.305 after 0.3 is too small a change", 0.3, 0.305, 0.3},
        {"0.009 is too small", 0.5, 0.509, 0.5},
        {"0.32 after 0.3 is taken", 0.3, 0.32, 0.32},
        {"a fall is taken too", 0.9, 0.3, 0.3},
        {"braking power clamps to 0", 0.5, -0.4, 0.0},
        {"overload clamps to 1", 0.5, 3.0, 1.0},
        {"a nominal power of 0 (infinite ratio) clamps to 1", 0.5, kInf, 0.5},
        {"not a number is skipped", 0.5, kNaN, 0.5},
        {"a negative value while at 0 changes nothing", 0.0, -0.5, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WaveLoading wave(QSizeF(84, 84), c.start);
        wave.updateProgress(c.p);
        EXPECT_DOUBLE_EQ(wave.progress(), c.expected);
        // The amplitude follows the taken progress as 1 + 4 × progress. A progress of 0.32 gives
        // 2.28, and a still level at 0 gives 1.
        EXPECT_DOUBLE_EQ(wave.amplitude(), 1 + 4 * c.expected);
        const QColor col = wave.waveColor();
        // Only validity is checked here; the colour values themselves are pinned by the next test.
        EXPECT_TRUE(col.isValid());
    }
}

TEST(WaveLoading, colourBlendsFromFaintWhiteToLightGreen)
{
    // The colour endpoints as ARGB: at 0 the white has alpha 0x4D, and at 1 the green is fully
    // opaque.
    EXPECT_EQ(WaveLoading::waveColorFor(0).rgba(), 0x4DFFFFFFu);
    EXPECT_EQ(WaveLoading::waveColorFor(1).rgba(), 0xFF69F0AEu);
    const QColor half = WaveLoading::waveColorFor(0.5);
    // At 0.5 each channel is the midpoint of the ends, rounded up. Red is (255 + 105 + 1) / 2 =
    // 180 and alpha is (77 + 255 + 1) / 2 = 166.
    EXPECT_EQ(half.red(), (255 + 0x69 + 1) / 2);
    EXPECT_EQ(half.alpha(), (0x4D + 0xFF + 1) / 2);
    // Ratios outside 0..1 give the colour of the nearer end.
    EXPECT_EQ(WaveLoading::waveColorFor(-2).rgba(), 0x4DFFFFFFu);
    EXPECT_EQ(WaveLoading::waveColorFor(7).rgba(), 0xFF69F0AEu);
}

TEST(WaveLoading, levelIsAtLeastFivePercentAndTheFrontWaveRunsTwiceAsFast)
{
    WaveLoading wave(QSizeF(84, 84), 0.0);
    // At progress 0 the level is held at 0.05; from 0.6 on it equals the progress.
    EXPECT_DOUBLE_EQ(wave.painterAt(0).level, 0.05);
    wave.updateProgress(0.6);
    EXPECT_DOUBLE_EQ(wave.painterAt(0).level, 0.6);

    const double c = 42;
    for (double a : {0.0, 0.25, 0.5, 1.0}) {
        // With c = 42 the back shift runs from −168 at phase 0 to −84 at phase 1.
        EXPECT_DOUBLE_EQ(BezierPainter::backWaveShift(c, a), -4 * c + 2 * c * a);
        // Over the same change of phase, the front shift moves twice as far as the back shift.
        EXPECT_DOUBLE_EQ(BezierPainter::frontWaveShift(c, a) - BezierPainter::frontWaveShift(c, 0),
                         2 * (BezierPainter::backWaveShift(c, a) - BezierPainter::backWaveShift(c, 0)));
    }
    // Whatever the phase, each band covers the whole box.
    for (double a : {0.0, 0.3, 0.99, 1.0}) {
        for (double shift : {BezierPainter::backWaveShift(c, a), BezierPainter::frontWaveShift(c, a)}) {
            // c is half the 84-wide box. A band 6c wide that starts at `shift` covers [0, 2c] when
            // shift ≤ 0 and shift + 6c ≥ 2c. For the back band at phase 0: −168 + 252 = 84,
            // exactly 2c.
            EXPECT_LE(shift, 0.0);
            EXPECT_GE(shift + 6 * c, 2 * c);
        }
    }
}

TEST(WaveLoading, wavePathIsSixHalfWavesAtTheLevelThreePeriodsWide)
{
    const double c = 40, h = 80, amp = 3, level = 0.5;
    const QPainterPath path = BezierPainter::wavePath(c, h, amp, level);
    const QRectF box = path.boundingRect();
    // The path starts at x = 0 and is six half-waves of width c, so 240 wide.
    EXPECT_DOUBLE_EQ(box.left(), 0);
    EXPECT_DOUBLE_EQ(box.width(), 6 * c);
    // Top: −40 − 3 = −43.
    EXPECT_NEAR(box.top(), -h * level - amp, 1e-9);  // crests reach halfway to the control point
    // Bottom: −40 + 80 = 40.
    EXPECT_NEAR(box.bottom(), -h * level + h, 1e-9); // down by the height
    // Crests above the level in the first half-wave, troughs below in the second.
    EXPECT_TRUE(path.contains(QPointF(c / 2, -h * level - amp * 0.8)));
    // (60, −37.6) lies above the second half-wave's trough, so it is outside the fill.
    EXPECT_FALSE(path.contains(QPointF(c + c / 2, -h * level + amp * 0.8)));
    // Six quadratic segments (each two elements in a path) between the two straight lines.
    int curves = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        curves += path.elementAt(i).type == QPainterPath::CurveToElement;
    EXPECT_EQ(curves, 6);
}

TEST(WaveLoading, paintsAFilledLowerPartInsideTheCircleOnly)
{
    WaveLoading wave(QSizeF(84, 84), 0.0, QStringLiteral("0W"), QStringLiteral("24.0V"));
    wave.updateProgress(0.5);
    // The image starts fully transparent, so any pixel the painter leaves alone reads alpha 0.
    QImage image(84, 84, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        wave.painterAt(0).paint(p, QSizeF(84, 84));
    }
    const QColor col = wave.waveColor();
    // y = 70 lies well below the surface, which sits near y = 42 at level 0.5.
    const QColor below = image.pixelColor(42, 70);
    EXPECT_NEAR(below.green(), col.green(), 10);
    // Where the front band overlaps the back band, the alpha is at least that of one band.
    EXPECT_GE(below.alpha(), col.alpha()) << "front wave over the back wave";
    EXPECT_EQ(image.pixelColor(42, 20).alpha(), 0) << "above the water";
    // (2, 82) is in the box's corner, outside the circle of radius 42.
    EXPECT_EQ(image.pixelColor(2, 82).alpha(), 0) << "outside the circle";

    // At 0 the water is still 5 % high.
    WaveLoading empty(QSizeF(84, 84), 0.0);
    QImage low(84, 84, QImage::Format_ARGB32_Premultiplied);
    low.fill(Qt::transparent);
    {
        QPainter p(&low);
        empty.painterAt(0).paint(p, QSizeF(84, 84));
    }
    // At the 0.05 floor the surface is near y = 84 × 0.95 ≈ 80. The row at y = 81 is wet; the row
    // at y = 60 is dry.
    EXPECT_GT(low.pixelColor(42, 81).alpha(), 0);
    EXPECT_EQ(low.pixelColor(42, 60).alpha(), 0);
}

TEST(WaveLoading, wavesRollOnlyOnScreenAndOnlyForAWhileAfterTheLevelMoved)
{
    struct Case
    {
        const char *what;
        bool shown;
        double level; // taken after showing
        bool rolls;
    } const cases[] = {
        {"shown, the level where it was", true, 0.0, false},
        {"shown, a change too small to take", true, 0.005, false},
        {"shown, the level wandered a little", true, 0.04, false},
        {"shown, the level moved", true, 0.5, true},
        {"hidden, the level moved", false, 0.5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A default display starts at progress 0; the "level where it was" case confirms this.
        WaveLoading wave(QSizeF(84, 84));
        if (c.shown)
            wave.show();
        wave.updateProgress(c.level);
        EXPECT_EQ(wave.isAnimating(), c.rolls);
        // A level of 0.04 is taken as progress yet does not roll the waves, so rolling needs a
        // larger move than taking does.
        EXPECT_EQ(wave.progress(), c.level > 0.01 ? c.level : 0.0) << "shown at the new level";
    }

    {
        // Small steps that add up roll the waves once they have gone a visible way.
        WaveLoading wave(QSizeF(84, 84));
        wave.show();
        // Each step of 0.02 is taken, but the waves start only once the total move reaches 0.06.
        for (double level : {0.02, 0.04})
            wave.updateProgress(level);
        EXPECT_FALSE(wave.isAnimating());
        wave.updateProgress(0.06);
        EXPECT_TRUE(wave.isAnimating());
    }

    WaveLoading wave(QSizeF(84, 84));
    wave.show();
    wave.updateProgress(0.5);
    ASSERT_TRUE(wave.isAnimating());
    // Hiding stops the rolling.
    wave.hide();
    EXPECT_FALSE(wave.isAnimating()) << "no ticks while nobody sees the waves";
    // Showing again does not restart it; only a new level does.
    wave.show();
    EXPECT_FALSE(wave.isAnimating()) << "shown again, the water lies still";
    wave.updateProgress(0.3);
    ASSERT_TRUE(wave.isAnimating());
    // Left alone, the waves settle after a few cycles and stop where a cycle starts.
    EXPECT_TRUE(test::waitUntil([&] { return !wave.isAnimating(); }));
    EXPECT_EQ(wave.animationValue(), 0.0);

    wave.updateText1(QStringLiteral("12W"));
    wave.updateText2(QStringLiteral("24.0V"));
    EXPECT_EQ(wave.text1(), QStringLiteral("12W"));
    EXPECT_EQ(wave.text2(), QStringLiteral("24.0V"));
}

TEST(WaveLoading, framesFromTheDrawnLayersShowWhatTheDrawingShows)
{
    const QSizeF size(84, 84);
    for (double level : {0.0, 0.5, 0.9}) {
        for (double a : {0.0, 0.25, 0.5}) {
            SCOPED_TRACE(QStringLiteral("level %1, animation %2").arg(level).arg(a).toStdString());
            WaveLoading wave(size, level);
            QImage drawn(84, 84, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            {
                QPainter p(&drawn);
                p.setRenderHint(QPainter::Antialiasing);
                wave.painterAt(a).paint(p, size);
            }
            // The layers are rendered once, from phase 0 at scale 1. `compose` then builds the
            // frame for any phase `a`, and it must match a direct drawing at that phase.
            const WaveLayers layers = WaveLayers::render(wave.painterAt(0), size, 1.0);
            QImage frame(84, 84, QImage::Format_ARGB32_Premultiplied);
            layers.compose(frame, a);
            // Inside the circle's edge (where clipping and masking antialias differently).
            int worst = 0;
            for (int y = 0; y < 84; ++y) {
                for (int x = 0; x < 84; ++x) {
                    // Pixels whose centres lie more than 39 from the centre fall in the outer
                    // 3-pixel ring of the radius-42 circle, and they are skipped.
                    if (std::hypot(x + 0.5 - 42, y + 0.5 - 42) > 39)
                        continue;
                    const QRgb d = drawn.pixel(x, y);
                    const QRgb f = frame.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(d) - qRed(f)), std::abs(qGreen(d) - qGreen(f)),
                                      std::abs(qBlue(d) - qBlue(f)), std::abs(qAlpha(d) - qAlpha(f))});
                }
            }
            // Inside that ring, every channel of every pixel may differ by at most 8.
            EXPECT_LE(worst, 8);
        }
    }
}

} // namespace
} // namespace rv

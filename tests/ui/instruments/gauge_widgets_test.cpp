// The gauge widgets offscreen: what they paint at named pixels, taps, long presses, the value
// and MIT dialogs, and that value pushes repaint by coalesced updates.
#include "support/wait.h"
#include "ui/instruments/gauge_button.h"
#include "ui/instruments/gauge_dialogs.h"
#include "ui/instruments/minispeedometer.h"
#include "ui/instruments/miniposometer.h"
#include "ui/instruments/minitorqometer.h"
#include "ui/instruments/posometer.h"
#include "ui/instruments/speedometer.h"
#include "ui/instruments/torqometer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

using namespace rv;

namespace {

constexpr double kSize = 360;
// The bool selects the language; kChinese gives the Chinese button caption tested below.
const UiContext kEnglish(false);
const UiContext kChinese(true);

// A point of a gauge's dial, `turns` clockwise from 12 o'clock at `radius` from the centre, in
// widget coordinates.
QPoint onDial(const GaugeWidget &g, double turns, double radius)
{
    const QPointF c = g.faceGeometry().dialRect.center();
    const double a = turns * 2 * std::numbers::pi;
    return QPointF(c.x() + radius * std::sin(a), c.y() - radius * std::cos(a)).toPoint();
}

QImage render(QWidget &w)
{
    // Converting to ARGB32 makes pixel() return QRgb values that can be compared with the colour
    // constants.
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Compares red, green and blue within a per-channel tolerance and ignores alpha, so antialiased
// edges still match.
bool near(QRgb a, QRgb b, int tolerance = 6)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Logs each callback a gauge makes. drags is filled only by the position gauge, and each MIT
// submit stores its five values in the order reference, speed FF, torque FF, Kp, Kd.
struct Recorder
{
    QList<double> targets;
    QList<double> drags;
    int startStops = 0;
    QList<QList<double>> mits;
};

// The callbacks capture the Recorder by reference, so the Recorder must outlive the gauge; every
// test declares it first. The gauge is shown so that grabs and synthetic mouse events reach it.
std::unique_ptr<Speedometer> speedometer(Recorder &r, bool running, bool hasButton = true, double max = 750)
{
    auto g = std::make_unique<Speedometer>(
        kEnglish, running, QStringLiteral("speed"), max, [&r] { ++r.startStops; },
        [&r](double v) { r.targets << v; }, kSize, 0, 0, hasButton);
    g->show();
    return g;
}

std::unique_ptr<Posometer> posometer(Recorder &r, bool running, bool mit)
{
    // The MIT dialog test reads back 12.5, 1, 2, 3.5 and 0.25 as reference, speed FF, torque FF,
    // Kp and Kd.
    auto g = std::make_unique<Posometer>(
        kEnglish, running, QStringLiteral("pos"), 12.5, 0, kSize, mit, 1, 2, 3.5, 0.25, [&r] { ++r.startStops; },
        [&r](double v) { r.targets << v; }, [&r](double v) { r.drags << v; },
        [&r](double ref, double sff, double tff, double kp, double kd) { r.mits << QList<double>{ref, sff, tff, kp, kd}; });
    g->show();
    return g;
}

// Counts the paints a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets every paint proceed, so the filter only counts.
        return false;
    }
};

} // namespace

TEST(GaugeWidgets, paintedPixelsShowNeedlesArcAndColourOnlyAsTheStateSays)
{
    struct Case
    {
        const char *name;
        bool running;
        double reference;   // rpm, range 750: 468.75 is a quarter turn
        double measured;
        bool needles;
    } const cases[] = {
        {"stopped", false, 468.75, -375, false},
        {"running", true, 468.75, -375, true},
        {"running, negative reference", true, -468.75, 375, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Speedometer g(kEnglish, c.running, QStringLiteral("speed"), 750, {}, {}, kSize, c.measured, c.reference);
        const QImage image = render(g);
        // Range 750 maps to 0.4 turn, so turns = value / 1875; 468.75 gives 0.25.
        const double refTurns = c.reference / 1875;
        const double measTurns = c.measured / 1875;
        // Half way along each needle, on its axis.
        const QRgb refPixel = image.pixel(onDial(g, refTurns, kSize / 4));
        const QRgb measPixel = image.pixel(onDial(g, measTurns, kSize / 4));
        // The reference needle takes the speed colour, while the grey measured needle gets a wider
        // tolerance of 30.
        EXPECT_EQ(near(refPixel, 0xFF2F91FF), c.needles) << std::hex << refPixel;
        EXPECT_EQ(near(measPixel, qRgb(0xA0, 0xA0, 0xA3), 30), c.needles) << std::hex << measPixel;
        // The arc's indicator at 0 is drawn in every state, in its interpolated colour.
        EXPECT_TRUE(near(image.pixel(onDial(g, 0, kSize / 2 - kSize / 60)), 0xFFFF9348)) << c.name;
        // Near the end of the arc, red-ish; and nothing beyond it.
        const double step = 4 / kSize;
        // This is the last indicator's turn. 0.25 / 0.0111 = 22.5 truncates to 22 steps, giving
        // 0.2444 turn, with the reference's sign.
        const double last = std::trunc(std::abs(refTurns) / step) * step * (refTurns < 0 ? -1 : 1);
        EXPECT_TRUE(near(image.pixel(onDial(g, last, kSize / 2 - kSize / 60)),
                         gauge::arcColour(last).rgba(), 8));
        // 0.05 turn past the reference lies beyond the last indicator, so no arc colour may show
        // there.
        EXPECT_FALSE(near(image.pixel(onDial(g, refTurns + (refTurns < 0 ? -0.05 : 0.05), kSize / 2 - kSize / 60)),
                          gauge::arcColour(refTurns).rgba(), 40));
    }
}

TEST(GaugeWidgets, centreDiscIsGreyWhenStoppedAndBlendedWhenRunning)
{
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        Posometer g(kEnglish, running, QStringLiteral("pos"), 0, 0, kSize);
        const QImage image = render(g);
        // Between the 82-pixel button and the 126-pixel disc, straight above the centre.
        const QRgb ring = image.pixel(onDial(g, 0, 52));
        if (running) {
            EXPECT_GT(qBlue(ring), 150) << std::hex << ring;
        } else {
            EXPECT_TRUE(near(ring, gauge::kIdleDisc)) << std::hex << ring;
        }
        EXPECT_EQ(g.centreButton()->caption(), running ? QStringLiteral("STOP") : QStringLiteral("START"));
        // (41, 8) is the button's horizontal middle, 8 px below its top, where only background
        // shows.
        EXPECT_TRUE(near(image.pixel(g.centreButton()->geometry().topLeft() + QPoint(41, 8)),
                         running ? GaugeCentreButton::kRunningBackground : 0xFFFFFFFF));
    }
    Posometer zh(kChinese, true, QStringLiteral("pos"), 0, 0, kSize);
    EXPECT_EQ(zh.centreButton()->caption(), QStringLiteral("停止电机"));
}

TEST(GaugeWidgets, tapsSetTheTargetOnlyWhileRunningAndNeverAtTheExactCentre)
{
    Recorder r;
    auto stopped = speedometer(r, false);
    // A stopped gauge ignores taps, so no target is recorded and its reference stays 0.
    QTest::mouseClick(stopped.get(), Qt::LeftButton, {}, onDial(*stopped, 0.25, 150));
    EXPECT_TRUE(r.targets.isEmpty());
    EXPECT_EQ(stopped->reference(), 0);

    auto g = speedometer(r, true, false);
    QTest::mouseClick(g.get(), Qt::LeftButton, {}, onDial(*g, 0.25, 150));
    ASSERT_EQ(r.targets.size(), 1);
    // 0.25 turn at radius 150 is a quarter of the way round, which maps to 468.75 RPM.
    EXPECT_NEAR(r.targets[0], 468.75, 1e-9);
    EXPECT_EQ(g->reference(), r.targets[0]);
    EXPECT_EQ(g->tapSize(), QSizeF(kSize, kSize));
    // Without a button the centre is dial too, and the exact centre gives no target.
    const QPointF c = g->faceGeometry().dialRect.center();
    // The centre must be a whole pixel so that the click lands exactly on it.
    ASSERT_EQ(c, c.toPoint());
    QTest::mouseClick(g.get(), Qt::LeftButton, {}, c.toPoint());
    EXPECT_EQ(r.targets.size(), 1);
    // The bottom gap clamps to the nearest end.
    QTest::mouseClick(g.get(), Qt::LeftButton, {}, onDial(*g, 0.49, 150));
    QTest::mouseClick(g.get(), Qt::LeftButton, {}, onDial(*g, -0.49, 150));
    ASSERT_EQ(r.targets.size(), 3);
    // Taps at ±0.49 turn fall in the gap below the scale and map to ±0.4 turn, giving the full
    // ±750.
    EXPECT_NEAR(r.targets[1], 750, 1e-9);
    EXPECT_NEAR(r.targets[2], -750, 1e-9);

    // The centre button starts and stops the motor.
    auto withButton = speedometer(r, false);
    // Each button click calls the start/stop callback once; earlier dial taps never incremented
    // it.
    QTest::mouseClick(withButton->centreButton(), Qt::LeftButton);
    EXPECT_EQ(r.startStops, 1);
}

TEST(GaugeWidgets, longPressDragsTheTargetAndThePositionGaugeStreamsTheDrag)
{
    Recorder r;
    auto g = speedometer(r, true);
    QTest::mousePress(g.get(), Qt::LeftButton, {}, onDial(*g, 0.25, 150));
    // The first target arrives only once the long press fires; waiting lets it fire before the
    // move.
    ASSERT_TRUE(test::waitUntil([&] { return r.targets.size() == 1; }));
    QTest::mouseMove(g.get(), onDial(*g, 0, 150));
    QTest::mouseRelease(g.get(), Qt::LeftButton, {}, onDial(*g, -0.25, 150));
    // Press, move and release each set a target: 0.25, 0 and -0.25 turn.
    ASSERT_EQ(r.targets.size(), 3);
    EXPECT_NEAR(r.targets[0], 468.75, 1e-9);
    EXPECT_NEAR(r.targets[1], 0, 1e-9);
    EXPECT_NEAR(r.targets[2], -468.75, 1e-9);

    Recorder p;
    auto pos = posometer(p, true, false);
    QTest::mousePress(pos.get(), Qt::LeftButton, {}, onDial(*pos, 0.25, 150));
    ASSERT_TRUE(test::waitUntil([&] { return p.targets.size() == 1; }));
    QTest::mouseMove(pos.get(), onDial(*pos, 0.5, 150));
    QTest::mouseRelease(pos.get(), Qt::LeftButton, {}, onDial(*pos, 0.75, 150));
    // On the position dial, the long press sends its first point as a target and the moves and
    // release that follow go to the drag callback instead. The final drag at 270 becomes the
    // reference.
    EXPECT_NEAR(p.targets.value(0), 90, 1e-9);
    ASSERT_EQ(p.drags.size(), 2);
    EXPECT_NEAR(p.drags[0], 180, 1e-9);
    EXPECT_NEAR(p.drags[1], 270, 1e-9);
    EXPECT_NEAR(pos->reference(), 270, 1e-9);

    // A press that wanders off before the long press is neither tap nor drag.
    Recorder w;
    auto wander = speedometer(w, true);
    QTest::mousePress(wander.get(), Qt::LeftButton, {}, onDial(*wander, 0.25, 150));
    QTest::mouseMove(wander.get(), onDial(*wander, 0.1, 150));
    // The release comes without waiting, so the long press never fires.
    QTest::mouseRelease(wander.get(), Qt::LeftButton, {}, onDial(*wander, 0.1, 150));
    EXPECT_TRUE(w.targets.isEmpty());
}

TEST(GaugeWidgets, valueDialogTakesFiniteNumbersOnlyAndStaysOpenOnBadInput)
{
    Recorder r;
    auto g = speedometer(r, true);
    QTest::mouseClick(g.get(), Qt::RightButton, {}, onDial(*g, 0.25, 150));
    auto *dialog = qobject_cast<GaugeValueDialog *>(g->openDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Target Speed (RPM)"));
    EXPECT_TRUE(r.targets.isEmpty()) << "a right click sets no target";

    // Text that is not a finite decimal number is rejected: overflow (1e400), infinities, NaN, a
    // comma decimal and hex. The dialog stays open, shows its error and sends nothing.
    for (const char *bad : {"abc", "", "inf", "-inf", "nan", "1e400", "12,5", "0x10"}) {
        SCOPED_TRACE(bad);
        dialog->field()->setText(QString::fromLatin1(bad));
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->errorLabel()->isHidden());
        EXPECT_TRUE(r.targets.isEmpty());
    }
    // No clamping: the target may lie beyond the scale.
    dialog->field()->setText(QStringLiteral(" 5000 "));
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    ASSERT_EQ(r.targets, QList<double>{5000});
    EXPECT_EQ(g->reference(), 5000);
    // The dialog closes after the event returns, hence the wait.
    EXPECT_TRUE(test::waitUntil([&] { return g->openDialog() == nullptr; }));

    struct Case
    {
        const char *name;
        bool running;
        bool hasButton;
    } const closedCases[] = {{"stopped", false, true}, {"without button", true, false}};
    for (const Case &c : closedCases) {
        SCOPED_TRACE(c.name);
        auto other = speedometer(r, c.running, c.hasButton);
        QTest::mouseClick(other.get(), Qt::RightButton, {}, onDial(*other, 0.25, 150));
        EXPECT_EQ(other->openDialog(), nullptr);
    }

    // A motor that stops takes the target dialog with it.
    QTest::mouseClick(g.get(), Qt::RightButton, {}, onDial(*g, 0.25, 150));
    ASSERT_NE(g->openDialog(), nullptr);
    // Stopping the motor closes the open dialog asynchronously.
    g->setRunning(false);
    EXPECT_TRUE(test::waitUntil([&] { return g->openDialog() == nullptr; }));
}

TEST(GaugeWidgets, mitDialogOpensWhileStoppedStoresEditsAndSendsOnSubmit)
{
    Recorder r;
    auto g = posometer(r, false, true);
    QTest::mouseClick(g.get(), Qt::RightButton, {}, onDial(*g, 0.25, 150));
    auto *dialog = qobject_cast<MitDialog *>(g->openDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("MIT Parameters"));
    // Reference and feed-forwards show two decimals, while Kp and Kd show as given.
    EXPECT_EQ(dialog->field(MitDialog::Reference)->text(), QStringLiteral("12.50"));
    EXPECT_EQ(dialog->field(MitDialog::SpeedFF)->text(), QStringLiteral("1.00"));
    EXPECT_EQ(dialog->field(MitDialog::TorqueFF)->text(), QStringLiteral("2.00"));
    EXPECT_EQ(dialog->field(MitDialog::Kp)->text(), QStringLiteral("3.5"));
    EXPECT_EQ(dialog->field(MitDialog::Kd)->text(), QStringLiteral("0.25"));

    dialog->field(MitDialog::Kp)->setText(QStringLiteral("40"));
    EXPECT_EQ(g->kp(), 40) << "stored at once";
    dialog->field(MitDialog::Kd)->setText(QStringLiteral("nan"));
    // "nan" is rejected like "x"; Kd still reads 0.25 after both edits.
    dialog->field(MitDialog::Kd)->setText(QStringLiteral("x"));
    EXPECT_EQ(g->kd(), 0.25) << "text that does not parse keeps the value";
    dialog->field(MitDialog::Reference)->setText(QStringLiteral("400"));
    EXPECT_EQ(g->reference(), 400);
    EXPECT_TRUE(r.mits.isEmpty());
    // Return in any field sends all five current values together, including the edits stored so
    // far.
    QTest::keyClick(dialog->field(MitDialog::SpeedFF), Qt::Key_Return);
    ASSERT_EQ(r.mits.size(), 1);
    EXPECT_EQ(r.mits[0], (QList<double>{400, 1, 2, 40, 0.25}));
    EXPECT_TRUE(test::waitUntil([&] { return g->openDialog() == nullptr; }));

    // Not in MIT form and stopped: no dialog; running: the target dialog.
    Recorder p;
    // Not in MIT form and stopped, the position gauge opens nothing; once running, it offers the
    // plain target dialog.
    auto plain = posometer(p, false, false);
    QTest::mouseClick(plain.get(), Qt::RightButton, {}, onDial(*plain, 0.25, 150));
    EXPECT_EQ(plain->openDialog(), nullptr);
    plain->setRunning(true);
    QTest::mouseClick(plain.get(), Qt::RightButton, {}, onDial(*plain, 0.25, 150));
    auto *value = qobject_cast<GaugeValueDialog *>(plain->openDialog());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->windowTitle(), QStringLiteral("Target Position (DEG)"));
    value->field()->setText(QStringLiteral("725"));
    QTest::keyClick(value->field(), Qt::Key_Return);
    // 725 degrees is passed on as typed, not wrapped into 0..360.
    EXPECT_EQ(p.targets, QList<double>{725});
}

TEST(GaugeWidgets, miniGaugesAreInertAndShowTheirMeasuredValue)
{
    MiniSpeedometer speed(true, QStringLiteral("s"), 750, 81, 12.34, 100);
    MiniTorqometer torque(false, QStringLiteral("t"), 5.5, 81, 0, 0);
    // 359.96 rounds to "360.0°" at one decimal, rather than wrapping to 0.
    MiniPosometer pos(true, QStringLiteral("p"), 0, 359.96, 81);
    // The second argument is the measured value; it sets the torque text to "-1.23N.m".
    torque.updateTorqueRefMeas(1, -1.234);
    EXPECT_EQ(speed.faceGeometry().texts.value(0).text, QStringLiteral("12.3RPM"));
    EXPECT_EQ(torque.faceGeometry().texts.value(0).text, QStringLiteral("-1.23N.m"));
    EXPECT_EQ(pos.faceGeometry().texts.value(0).text, QStringLiteral("360.0°"));
    for (QWidget *w : std::initializer_list<QWidget *>{&speed, &torque, &pos})
        EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The running mini speed gauge has needles but no arc; the stopped torque gauge has neither.
    EXPECT_TRUE(speed.dialGeometry().arc.isEmpty());
    EXPECT_EQ(speed.dialGeometry().needles.size(), 2);
    EXPECT_TRUE(torque.dialGeometry().needles.isEmpty());
}

TEST(GaugeWidgets, rebuildsAreInPlaceAndPushesCoalesceIntoFewPaints)
{
    Recorder r;
    auto g = speedometer(r, false);
    // Waits for exposure so that paints really happen and can be counted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g.get()));
    g->setRunning(true);
    g->setMaxValue(100);
    EXPECT_EQ(g->dialGeometry().labels.last().text, QStringLiteral("100"));
    EXPECT_EQ(g->dialGeometry().needles.size(), 2);
    g->setGaugeSize(200);
    EXPECT_EQ(g->faceGeometry().dialRect.size(), QSizeF(200, 200));
    EXPECT_EQ(g->size(), g->faceGeometry().size.toSize());
    g->setHasButton(false);
    // The 100-pixel centre disc is the same width at gauge size 200 as at 360.
    EXPECT_EQ(g->faceGeometry().discs.last().rect.width(), 100);
    EXPECT_TRUE(g->centreButton()->caption().isEmpty());
    // Radius 80 stays inside the 200-pixel dial. A running gauge without a button opens no dialog.
    QTest::mouseClick(g.get(), Qt::RightButton, {}, onDial(*g, 0.25, 80));
    EXPECT_EQ(g->openDialog(), nullptr);

    // Flushes the paints pending from the rebuilds above so that they are not counted.
    test::drainEvents();
    PaintCounter counter;
    g->installEventFilter(&counter);
    for (int i = 0; i < 1000; ++i)
        g->updateSpeedMeas(i * 0.1);
    EXPECT_EQ(counter.paints, 0) << "a push schedules a paint, it never paints at once";
    EXPECT_TRUE(test::waitUntil([&] { return counter.paints >= 1; }));
    test::drainEvents();
    // A thousand pushes end in at most two paints, and the last push, 999 × 0.1 = 99.9, is the
    // value kept.
    EXPECT_LE(counter.paints, 2);
    EXPECT_DOUBLE_EQ(g->measured(), 99.9);
}

/*
 * Builds and places the home page's gauges and forwards live readings to them. `TemperatureLabel`
 * shows the motor and driver temperatures in a colour blended from cool to hot. `GaugeSet` builds
 * the gauges for one mode. Mode 3 gets three equal gauges placed by `layoutMitGauges` around
 * keep-out rectangles. Any other mode gets one big gauge with two small ones and the temperature
 * label in a row beneath it. The set's update methods pass each reading only to the gauges that
 * mode built. `GaugePanel` holds the current set in a `SlideTransitionX`; a mode change builds a
 * new set from the panel's stored values and callbacks, slides it in, and deletes the one that
 * left.
 */
#include "ui/home/gauge_group.h"

#include "common/angles.h"
#include "live/live_values.h"
#include "ui/home/mit_layout.h"
#include "ui/instruments/gauge_geometry.h"
#include "ui/instruments/miniposometer.h"
#include "ui/instruments/minispeedometer.h"
#include "ui/instruments/minitorqometer.h"
#include "ui/instruments/posometer.h"
#include "ui/instruments/slidetransitionx.h"
#include "ui/instruments/speedometer.h"
#include "ui/instruments/torqometer.h"
#include "ui/shell/int_extension.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace rv {

namespace {

// Linear per channel, alpha included: t = 0 gives `a`, t = 1 gives `b`. For example, red 100 and
// 200 at t = 0.5 give 150.
QColor blend(const QColor &a, const QColor &b, double t)
{
    const auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

} // namespace

TemperatureLabel::TemperatureLabel(QWidget *parent) : QWidget(parent), m_text(new QLabel(this))
{
    // A fixed width lets `GaugeSet::resizeEvent` centre the label by `width()` before any layout
    // pass.
    setFixedWidth(static_cast<int>(std::lround(px(54))));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch above pushes the text down onto the gap spacer, so the spacer's height sets how
    // far above the bottom the text sits.
    column->addStretch(1);
    QFont f = m_text->font();
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(px(10)))));
    m_text->setFont(f);
    m_text->setAlignment(Qt::AlignCenter);
    column->addWidget(m_text);
    // Kept so `setBottomGap` can resize it later.
    m_gap = new QSpacerItem(0, designGap(), QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addItem(m_gap);
    m_text->installEventFilter(this);
}

int TemperatureLabel::designGap()
{
    return static_cast<int>(std::lround(px(58)));
}

int TemperatureLabel::textHeight() const
{
    return m_text->sizeHint().height();
}

void TemperatureLabel::setBottomGap(int gap)
{
    gap = std::max(0, gap);
    // Negative gaps count as 0, and an unchanged height skips the relayout.
    if (gap == m_gap->sizeHint().height())
        return;
    m_gap->changeSize(0, gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // `changeSize` alone does not redo the layout; the invalidate makes the new gap take effect.
    layout()->invalidate();
}

bool TemperatureLabel::eventFilter(QObject *watched, QEvent *event)
{
    // The box reaches up into the big gauge's and sits beside the small ones; masked to its text,
    // it is left out of their repaints (a dozen times a second or more while the motor runs).
    if (watched == m_text && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        setMask(m_text->geometry());
    return QWidget::eventFilter(watched, event);
}

QColor TemperatureLabel::colourFor(int motorTemp, int driverTemp)
{
    // Material's light green and light red.
    static const QColor cool = QColor::fromRgba(0xFF8BC34A);
    static const QColor hot = QColor::fromRgba(0xFFEF9A9A);
    // The hotter of the two readings is taken over 100 degrees and clamped. For example, 45 and 60
    // give t = 0.6; below 0 gives the cool colour, and 100 or more gives the hot one.
    const double t = std::clamp(std::max(motorTemp, driverTemp) / 100.0, 0.0, 1.0);
    return blend(cool, hot, t);
}

void TemperatureLabel::show(bool running, int motorTemp, int driverTemp)
{
    // "°C" and the numbers are never translated.
    const QString text = running ? QString::number(motorTemp) + QLatin1Char('/') + QString::number(driverTemp)
                                       + QStringLiteral("°C")
                                 : QString();
    // The colour is computed even when stopped, where the text is empty.
    const QColor colour = colourFor(motorTemp, driverTemp);
    // `m_shown` makes the first call always set the palette, even when the empty text already
    // matches.
    if (text == m_text->text() && colour == m_colour && m_shown)
        return; // the readings arrive many times a second, the degrees change seldom
    m_shown = true;
    m_colour = colour;
    m_text->setText(text);
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, m_colour);
    m_text->setPalette(pal);
}

GaugeSet::GaugeSet(const UiContext &ui, int mode, double bigSize, double smallSize, const LiveValues &values,
                   const GaugeCallbacks &callbacks, QWidget *parent)
    : QWidget(parent), m_mode(mode)
{
    // Both sizes are scaled by `SizeFit::scale()` once here; later layout works from these scaled
    // values.
    const double big = bigSize * SizeFit::scale();
    const double small = smallSize * SizeFit::scale();
    // Only mode 3 takes the three-gauge build; every other value goes to the big-and-small build.
    if (mode == 3)
        buildMit(ui, big, values, callbacks);
    else
        buildSingle(ui, big, small, values, callbacks);
}

void GaugeSet::buildSingle(const UiContext &ui, double big, double small, const LiveValues &v,
                           const GaugeCallbacks &cb)
{
    const bool run = v.running;
    QWidget *bigGauge = nullptr;
    QWidget *left = nullptr;
    QWidget *right = nullptr;
    // Both positions are converted from radians to dial degrees once and shared by the big and
    // small position gauges.
    const double posRef = dialDegreesFromRadians(v.positionTarget);
    const double posMeas = dialDegreesFromRadians(v.lastPosition);
    // Mode 0 puts speed big, 1 puts torque big, and any other value puts position big. Every
    // branch sets `left` and `right`, which `sizeHint` and `resizeEvent` rely on.
    switch (m_mode) {
    case 0:
        bigGauge = m_speed = new Speedometer(ui, run, QStringLiteral("speed"), v.maxSpeedRpm, cb.onStartStop,
                                             cb.onSpeedTarget, big, v.lastSpeedMeas, v.lastSpeedRef);
        left = m_miniTorque = new MiniTorqometer(run, QStringLiteral("miniTorque"), v.maxTorqueNm, small,
                                                 v.lastTorqueMeas, v.lastTorqueRef);
        right = m_miniPosition = new MiniPosometer(run, QStringLiteral("miniPosition"), posRef, posMeas, small);
        break;
    case 1:
        bigGauge = m_torque = new Torqometer(ui, run, QStringLiteral("torque"), v.maxTorqueNm, cb.onStartStop,
                                             cb.onTorqueTarget, big, v.lastTorqueMeas, v.lastTorqueRef);
        left = m_miniSpeed = new MiniSpeedometer(run, QStringLiteral("miniSpeed"), v.maxSpeedRpm, small,
                                                 v.lastSpeedMeas, v.lastSpeedRef);
        right = m_miniPosition = new MiniPosometer(run, QStringLiteral("miniPosition"), posRef, posMeas, small);
        break;
    default:
        bigGauge = m_position = new Posometer(ui, run, QStringLiteral("position"), posRef, posMeas, big, false, 0, 0,
                                              0, 0, cb.onStartStop, cb.onPositionTarget, cb.onPositionDrag);
        left = m_miniSpeed = new MiniSpeedometer(run, QStringLiteral("miniSpeed"), v.maxSpeedRpm, small,
                                                 v.lastSpeedMeas, v.lastSpeedRef);
        right = m_miniTorque = new MiniTorqometer(run, QStringLiteral("miniTorque"), v.maxTorqueNm, small,
                                                  v.lastTorqueMeas, v.lastTorqueRef);
        break;
    }
    // Only a big gauge that is an `InteractiveGauge` gets the drag-ended callback.
    if (auto *dial = qobject_cast<InteractiveGauge *>(bigGauge))
        dial->setOnDragEnded(cb.onDragEnded);
    // Made without a parent; the loop below parents all four widgets to the set.
    m_temperature = new TemperatureLabel;
    m_temperature->show(run, v.motorTemp, v.driverTemp);
    m_big = bigGauge;
    m_left = left;
    m_right = right;
    for (QWidget *w : {m_big, m_left, static_cast<QWidget *>(m_temperature), m_right})
        w->setParent(this);
}

QSize GaugeSet::sizeHint() const
{
    if (m_mode == 3) {
        // At scale 1, the three-gauge layout wants two gauge boxes side by side plus the gap, and
        // two boxes high.
        const QSize gauge = mitGaugeBox(1);
        return QSize(2 * gauge.width() + m_mitGap, 2 * gauge.height());
    }
    if (!m_big)
        return QWidget::sizeHint();
    const QSize big = m_big->sizeHint();
    const QSize small = m_left->sizeHint();
    // Width is the wider of the big gauge and the small row (two gauges plus the label); height
    // stacks the big gauge over one small gauge.
    return QSize(std::max(big.width(), 2 * small.width() + m_temperature->width()), big.height() + small.height());
}

void GaugeSet::setKeepOut(const QList<QRect> &keepOut)
{
    // An unchanged list triggers no relayout. Only mode 3 places its gauges by the keep-out.
    if (m_keepOut == keepOut)
        return;
    m_keepOut = keepOut;
    if (m_mode == 3)
        placeMit();
}

void GaugeSet::resizeEvent(QResizeEvent *)
{
    if (m_mode == 3) {
        placeMit();
        return;
    }
    if (!m_big)
        return;
    // The big gauge at the top; the small row under it, as low as the room allows, reaching at
    // most a little into the big gauge's box (its dial leaves the bottom free) so that the
    // gauge's value texts stay clear whenever there is room for it.
    const QSize big = m_big->sizeHint();
    const int cx = width() / 2;
    m_big->setGeometry(cx - big.width() / 2, 0, big.width(), big.height());
    const QSize small = m_left->sizeHint();
    const int rowHeight = std::max(small.height(), m_temperature->sizeHint().height());
    // The row is kept between 80% and 100% of the big gauge's height. For example, with a big
    // height of 300, a row of 100 and a set height of 350, 250 stays within [240, 300], so the row
    // overlaps by 50; at a height of 450, 350 clamps to 300.
    const int top = std::clamp(height() - rowHeight, big.height() * 8 / 10, big.height());
    const int tw = m_temperature->width();
    m_temperature->setGeometry(cx - tw / 2, top, tw, rowHeight);
    // The text sits below the big gauge's box even where the row reaches into it: over the
    // gauge's ring it would be hard to read, and it would be repainted with every move of the
    // needle.
    m_temperature->setBottomGap(
        std::min(TemperatureLabel::designGap(), top + rowHeight - big.height() - m_temperature->textHeight()));
    // The small gauges flank the label, their bottoms on the row's bottom edge.
    m_left->setGeometry(cx - tw / 2 - small.width(), top + rowHeight - small.height(), small.width(), small.height());
    m_right->setGeometry(cx + tw / 2, top + rowHeight - small.height(), small.width(), small.height());
}


void GaugeSet::buildMit(const UiContext &ui, double big, const LiveValues &v, const GaugeCallbacks &cb)
{
    const bool run = v.running;
    // For example, big 280 gives gauges of 160 and a gap of lround(280 · 3/7 / 4) = 30.
    const double part = m_mitGauge = big * 4 / 7;
    m_mitGap = static_cast<int>(std::lround(big * 3 / 7 / 4));
    // In MIT mode the speed and torque gauges only show; their targets go nowhere.
    m_speed = new Speedometer(ui, run, QStringLiteral("speed"), v.maxSpeedRpm, {}, [](double) {}, part,
                              v.lastSpeedMeas, v.lastSpeedRef, false);
    m_torque = new Torqometer(ui, run, QStringLiteral("torque"), v.maxTorqueNm, {}, [](double) {}, part,
                              v.lastTorqueMeas, v.lastTorqueRef, false);
    m_position = new Posometer(ui, run, QStringLiteral("position"), dialDegreesFromRadians(v.positionTarget),
                               dialDegreesFromRadians(v.lastPosition), part, true, v.mitSpeedFF, v.mitTorqueFF, v.mitKp, v.mitKd,
                               cb.onStartStop, cb.onMitPositionTarget, cb.onMitPositionTarget, cb.onMitParameters);
    // Drag-ended and `mitReachesMotor` go to the position gauge only; the other two are
    // display-only.
    m_position->setOnDragEnded(cb.onDragEnded);
    m_position->setMitReachesMotor(cb.mitReachesMotor);
    for (QWidget *w : std::initializer_list<QWidget *>{m_speed, m_torque, m_position})
        w->setParent(this);
}

QSize GaugeSet::mitGaugeBox(double scale) const
{
    // The speed, torque and MIT position gauges take the same box at one gauge size.
    gauge::FaceInput in;
    // The scale from the layout shrinks the one shared box, so all three gauges stay the same
    // size.
    in.gaugeSize = m_mitGauge * scale;
    return gauge::faceGeometry(in).size.toSize();
}

void GaugeSet::placeMit()
{
    // The layout gets the set's size, a way to measure a box at any scale, the gap and the
    // keep-out, and returns one scale and three rectangles.
    const MitLayout l = layoutMitGauges(
        MitLayoutInput{size(), [this](double scale) { return mitGaugeBox(scale); }, m_mitGap, m_keepOut});
    const std::initializer_list<std::pair<GaugeWidget *, QRect>> placed{
        {m_speed, l.speed}, {m_torque, l.torque}, {m_position, l.position}};
    for (const auto &[g, box] : placed) {
        g->setGaugeSize(m_mitGauge * l.scale);
        g->setGeometry(box);
    }
}

void GaugeSet::updateSpeedRef(double rpm)
{
    // The pointer checks skip the gauges this mode did not build; at most one of the two speed
    // gauges exists in any set.
    if (m_speed)
        m_speed->updateSpeedRef(rpm);
    if (m_miniSpeed)
        m_miniSpeed->updateSpeedRef(rpm);
}

void GaugeSet::updateSpeedMeas(double rpm)
{
    if (m_speed)
        m_speed->updateSpeedMeas(rpm);
    if (m_miniSpeed)
        m_miniSpeed->updateSpeedMeas(rpm);
}

void GaugeSet::updateTorqueRef(double nm)
{
    if (m_torque)
        m_torque->updateTorqueRef(nm);
    if (m_miniTorque)
        m_miniTorque->updateTorqueRef(nm);
}

void GaugeSet::updateTorqueMeas(double nm)
{
    if (m_torque)
        m_torque->updateTorqueMeas(nm);
    if (m_miniTorque)
        m_miniTorque->updateTorqueMeas(nm);
}

void GaugeSet::updatePosMeas(double degrees)
{
    if (m_position)
        m_position->updatePosMeas(degrees);
    if (m_miniPosition)
        m_miniPosition->updatePosMeas(degrees);
}

void GaugeSet::updatePosRef(double degrees)
{
    // Only the big position gauge follows target changes; the small one is given its target only
    // when built.
    if (m_position)
        m_position->updatePosRef(degrees);
}

void GaugeSet::setRunning(bool running)
{
    for (GaugeWidget *g : std::initializer_list<GaugeWidget *>{m_speed, m_torque, m_position, m_miniSpeed,
                                                               m_miniTorque, m_miniPosition})
        if (g)
            g->setRunning(running);
}

void GaugeSet::setRanges(double maxSpeedRpm, double maxTorqueNm)
{
    // Only speed and torque gauges take a range; position gauges have none.
    for (GaugeWidget *g : std::initializer_list<GaugeWidget *>{m_speed, m_miniSpeed})
        if (g)
            g->setMaxValue(maxSpeedRpm);
    for (GaugeWidget *g : std::initializer_list<GaugeWidget *>{m_torque, m_miniTorque})
        if (g)
            g->setMaxValue(maxTorqueNm);
}

void GaugeSet::setTemperatures(bool running, int motorTemp, int driverTemp)
{
    // Mode 3 builds no temperature label, so readings are dropped there.
    if (m_temperature)
        m_temperature->show(running, motorTemp, driverTemp);
}

void GaugeSet::setMitValues(double speedFF, double torqueFF, double kp, double kd)
{
    // Applies only when the position gauge was built in its MIT form.
    if (m_position && m_position->isMIT())
        m_position->setMitValues(speedFF, torqueFF, kp, kd);
}

GaugePanel::GaugePanel(const UiContext &ui, double bigSize, double smallSize, const LiveValues &values,
                       GaugeCallbacks callbacks, QWidget *parent)
    : QWidget(parent), m_ui(ui), m_bigSize(bigSize), m_smallSize(smallSize), m_values(values),
      m_callbacks(std::move(callbacks)), m_slide(new SlideTransitionX(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_slide);
    // A set that slid out is never shown again (a mode switch builds a fresh one from the values
    // of that moment); kept, each would hold its gauges and their dial pictures for good.
    connect(m_slide, &SlideTransitionX::childLeft, this, [](QWidget *set) { set->deleteLater(); });
    // The first set follows the mode in the values given at construction.
    m_slide->setChild(new GaugeSet(m_ui, m_values.mode, m_bigSize, m_smallSize, m_values, m_callbacks));
}

GaugeSet *GaugePanel::current() const
{
    return qobject_cast<GaugeSet *>(m_slide->child());
}

QSize GaugePanel::sizeHint() const
{
    return current() ? current()->sizeHint() : QWidget::sizeHint();
}

void GaugePanel::setKeepOut(const QList<QRect> &keepOut)
{
    m_keepOut = keepOut;
    if (GaugeSet *set = current())
        set->setKeepOut(m_keepOut);
}

void GaugePanel::showMode(int mode)
{
    // The same mode keeps the current set and its gauges as they are; only a different mode builds
    // a new one.
    if (current() && current()->mode() == mode)
        return;
    auto *set = new GaugeSet(m_ui, mode, m_bigSize, m_smallSize, m_values, m_callbacks);
    // The new set gets the keep-out before it slides in, so a mode 3 set is placed around it from
    // its first resize.
    set->setKeepOut(m_keepOut);
    m_slide->setChild(set);
}

} // namespace rv

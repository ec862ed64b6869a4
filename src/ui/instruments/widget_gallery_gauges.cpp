/*
 * Builds one row of the gallery: three large gauges and their three small forms. All are fed the
 * same load share of the simulator's speed, torque and position ranges. Speed and torque
 * references are set 5 % above the measured values. The large gauges get callbacks that do
 * nothing, so pressing them in the gallery has no effect.
 */
#include "ui/instruments/widget_gallery_gauges.h"

#include "ui/instruments/miniposometer.h"
#include "ui/instruments/minispeedometer.h"
#include "ui/instruments/minitorqometer.h"
#include "ui/instruments/posometer.h"
#include "ui/instruments/speedometer.h"
#include "ui/instruments/torqometer.h"

#include <QHBoxLayout>

namespace rv {

namespace {

// The simulator's ranges: +-750 rpm and +-5.5 N.m at the output shaft.
constexpr double kMaxSpeed = 750;
constexpr double kMaxTorque = 5.5;
constexpr double kBigGauge = 220;
constexpr double kMiniGauge = 81;

} // namespace

QWidget *galleryGaugeRow(const UiContext &ui, bool running, double load)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(102, 0, 8, 6);
    h->setSpacing(10);

    // The reference leads the measurement a little, as it does while the motor follows a ramp.
    const double speed = kMaxSpeed * load;
    const double torque = kMaxTorque * load;
    // A full load maps to a whole turn of 360.
    const double position = 360.0 * load;
    const auto noStartStop = [] {};
    const auto noTarget = [](double) {};
    h->addWidget(new Speedometer(ui, running, QStringLiteral("gallery-speed"), kMaxSpeed, noStartStop, noTarget,
                                 kBigGauge, speed, speed * 1.05));
    h->addWidget(new Torqometer(ui, running, QStringLiteral("gallery-torque"), kMaxTorque, noStartStop, noTarget,
                                kBigGauge, torque, torque * 1.05));
    // Both position gauges get `position + 10` and `position`; load 0.3 gives 118 and 108.
    h->addWidget(new Posometer(ui, running, QStringLiteral("gallery-position"), position + 10, position, kBigGauge));
    h->addWidget(new MiniSpeedometer(running, QStringLiteral("gallery-mini-speed"), kMaxSpeed, kMiniGauge, speed,
                                     speed * 1.05),
                 0, Qt::AlignVCenter);
    h->addWidget(new MiniTorqometer(running, QStringLiteral("gallery-mini-torque"), kMaxTorque, kMiniGauge, torque,
                                    torque * 1.05),
                 0, Qt::AlignVCenter);
    h->addWidget(new MiniPosometer(running, QStringLiteral("gallery-mini-position"), position + 10, position,
                                   kMiniGauge),
                 0, Qt::AlignVCenter);
    h->addStretch(1);
    return row;
}

} // namespace rv

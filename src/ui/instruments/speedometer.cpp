/*
 * Binds LinearGauge to speed with its own dialog title key. The speed icon follows from
 * LinearGauge's choice for any quantity other than torque.
 */
#include "ui/instruments/speedometer.h"

namespace rv {

Speedometer::Speedometer(const UiContext &ui, bool running, const QString &key, double maxValue,
                         std::function<void()> onStartStop, std::function<void(double)> onTarget, double gaugeSize,
                         double measured, double reference, bool hasButton, QWidget *parent)
    : LinearGauge(ui, GaugeQuantity::Speed, QStringLiteral("目标速度（RPM）"), running, key, maxValue,
                  std::move(onStartStop), std::move(onTarget), gaugeSize, measured, reference, hasButton, parent)
{
}

} // namespace rv

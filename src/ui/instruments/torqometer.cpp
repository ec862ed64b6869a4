/*
 * Builds the torque gauge. It passes every argument unchanged to LinearGauge and adds only the
 * torque quantity and a fixed target caption.
 */
#include "ui/instruments/torqometer.h"

namespace rv {

// The caption is a literal given straight to the base, not run through `ui.toLocal`. Both
// callbacks are moved into the base.
Torqometer::Torqometer(const UiContext &ui, bool running, const QString &key, double maxValue,
                       std::function<void()> onStartStop, std::function<void(double)> onTarget, double gaugeSize,
                       double measured, double reference, bool hasButton, QWidget *parent)
    : LinearGauge(ui, GaugeQuantity::Torque, QStringLiteral("目标力矩（N.m）"), running, key, maxValue,
                  std::move(onStartStop), std::move(onTarget), gaugeSize, measured, reference, hasButton, parent)
{
}

} // namespace rv

/*
 * Turns touches on the speed and torque dials into values and opens a typed-value dialog on a
 * secondary tap. InteractiveGauge calls valueAt and secondaryTap, and valueAt goes through
 * pos2Marker.
 */
#include "ui/instruments/linear_gauge.h"

namespace rv {

LinearGauge::LinearGauge(const UiContext &ui, GaugeQuantity quantity, const QString &dialogTitleKey, bool running,
                         const QString &key, double maxValue, std::function<void()> onStartStop,
                         std::function<void(double)> onTarget, double gaugeSize, double measured, double reference,
                         bool hasButton, QWidget *parent)
    : InteractiveGauge(ui, quantity, running, maxValue, gaugeSize, measured, reference, hasButton,
                       quantity == GaugeQuantity::Torque ? gauge::GaugeIcon::ElectricalServices
                                                         : gauge::GaugeIcon::Speed,
                       std::move(onStartStop), std::move(onTarget), parent),
      m_dialogTitleKey(dialogTitleKey)
{
    setObjectName(key);
}

std::optional<double> LinearGauge::pos2Marker(QPointF offset) const
{
    // An empty tapSize means no touch size was captured, so the dial's current square is used
    // instead.
    return gauge::pos2Marker(offset, tapSize().isEmpty() ? faceGeometry().dialRect.size() : tapSize());
}

std::optional<double> LinearGauge::valueAt(QPointF dialOffset) const
{
    const std::optional<double> turns = pos2Marker(dialOffset);
    // A touch at the exact centre gives no turn fraction and so no value.
    if (!turns)
        return std::nullopt;
    return *turns * percentUnit();
}

void LinearGauge::secondaryTap()
{
    // Stopped gauges and gauges without a button ignore the tap. A typed value becomes the local
    // reference before the target callback hears of it.
    if (!running() || !hasButton())
        return;
    openValueDialog(m_dialogTitleKey, [this](double value) {
        setReferenceValue(value);
        notifyTarget(value);
    });
}

} // namespace rv

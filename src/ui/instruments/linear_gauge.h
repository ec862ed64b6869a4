#pragma once

#include "ui/instruments/interactive_gauge.h"

namespace rv {

// The speed and torque gauges: a 288-degree dial from -maxValue to +maxValue.
class LinearGauge : public InteractiveGauge
{
    Q_OBJECT

public:
    // A touch point of the dial's square as a turn fraction in [-0.4, 0.4]; nothing at the
    // exact centre. Uses the size captured at the first touch.
    std::optional<double> pos2Marker(QPointF offset) const;

protected:
    LinearGauge(const UiContext &ui, GaugeQuantity quantity, const QString &dialogTitleKey, bool running,
                const QString &key, double maxValue, std::function<void()> onStartStop,
                std::function<void(double)> onTarget, double gaugeSize, double measured, double reference,
                bool hasButton, QWidget *parent);

    std::optional<double> valueAt(QPointF dialOffset) const override;
    void secondaryTap() override;

    void updateMeasured(double value) { setMeasuredValue(value); }
    void updateReference(double value) { setReferenceValue(value); }

private:
    QString m_dialogTitleKey;
};

} // namespace rv

#pragma once

#include "ui/instruments/gauge_widget.h"

namespace rv {

// The small passive gauges under the large one: markers without labels, no arc, the measured
// value as text, needles while running; they react to no input at all.
class MiniGauge : public GaugeWidget
{
    Q_OBJECT

protected:
    MiniGauge(GaugeQuantity quantity, bool running, const QString &key, double maxValue, double gaugeSize,
              double measured, double reference, QWidget *parent);

    void updateMeasured(double value) { setMeasuredValue(value); }
    void updateReference(double value) { setReferenceValue(value); }
};

} // namespace rv

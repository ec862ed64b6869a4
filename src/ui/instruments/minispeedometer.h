/*
 * A small passive speed gauge whose range comes from maxValue. Both update methods only pass the
 * value on to MiniGauge.
 */
#pragma once

#include "ui/instruments/mini_gauge.h"

namespace rv {

// The small speed gauge.
class MiniSpeedometer : public MiniGauge
{
    Q_OBJECT

public:
    // Arguments go to MiniGauge in the same measured-then-reference order.
    MiniSpeedometer(bool running, const QString &key, double maxValue, double gaugeSize, double measured,
                    double reference, QWidget *parent = nullptr)
        : MiniGauge(GaugeQuantity::Speed, running, key, maxValue, gaugeSize, measured, reference, parent)
    {
    }

    void updateSpeedMeas(double value) { updateMeasured(value); }
    void updateSpeedRef(double value) { updateReference(value); }
};

} // namespace rv

/*
 * A small passive torque gauge with a range given by the caller, plus one call that sets reference
 * and measured together.
 */
#pragma once

#include "ui/instruments/mini_gauge.h"

namespace rv {

// The small torque gauge.
class MiniTorqometer : public MiniGauge
{
    Q_OBJECT

public:
    MiniTorqometer(bool running, const QString &key, double maxValue, double gaugeSize, double measured,
                   double reference, QWidget *parent = nullptr)
        : MiniGauge(GaugeQuantity::Torque, running, key, maxValue, gaugeSize, measured, reference, parent)
    {
    }

    void updateTorqueMeas(double value) { updateMeasured(value); }
    void updateTorqueRef(double value) { updateReference(value); }
    // Reference is set before measured, each through its own MiniGauge update.
    void updateTorqueRefMeas(double reference, double measured)
    {
        updateReference(reference);
        updateMeasured(measured);
    }
};

} // namespace rv

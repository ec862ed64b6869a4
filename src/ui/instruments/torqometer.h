#pragma once

#include "ui/instruments/linear_gauge.h"

namespace rv {

// The torque gauge (N.m at the output shaft), the speed gauge's green twin.
class Torqometer : public LinearGauge
{
    Q_OBJECT

public:
    Torqometer(const UiContext &ui, bool running, const QString &key, double maxValue,
               std::function<void()> onStartStop, std::function<void(double)> onTarget, double gaugeSize,
               double measured, double reference, bool hasButton = true, QWidget *parent = nullptr);

    void updateTorqueMeas(double value) { updateMeasured(value); }
    void updateTorqueRef(double value) { updateReference(value); }
    void updateTorqueRefMeas(double reference, double measured)
    {
        updateReference(reference);
        updateMeasured(measured);
    }
};

} // namespace rv

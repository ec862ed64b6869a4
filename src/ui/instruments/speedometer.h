#pragma once

#include "ui/instruments/linear_gauge.h"

namespace rv {

// The speed gauge (rpm at the output shaft): reference as the thick blue needle and the arc,
// measured speed as the thin white needle.
class Speedometer : public LinearGauge
{
    Q_OBJECT

public:
    Speedometer(const UiContext &ui, bool running, const QString &key, double maxValue,
                std::function<void()> onStartStop, std::function<void(double)> onTarget, double gaugeSize,
                double measured, double reference, bool hasButton = true, QWidget *parent = nullptr);

    void updateSpeedMeas(double value) { updateMeasured(value); }
    void updateSpeedRef(double value) { updateReference(value); }
};

} // namespace rv

/*
 * A small passive position gauge fixed to a full turn of 360 degrees.
 */
#pragma once

#include "ui/instruments/mini_gauge.h"

namespace rv {

// The small position gauge (degrees, full turn).
class MiniPosometer : public MiniGauge
{
    Q_OBJECT

public:
    // Takes reference before measured, the reverse of MiniGauge's order, and swaps them back when
    // passing them on.
    MiniPosometer(bool running, const QString &key, double reference, double measured, double gaugeSize,
                  QWidget *parent = nullptr)
        : MiniGauge(GaugeQuantity::Position, running, key, 360, gaugeSize, measured, reference, parent)
    {
    }

    void updatePosMeas(double degrees) { updateMeasured(degrees); }
    void updatePosRef(double degrees) { updateReference(degrees); }
};

} // namespace rv

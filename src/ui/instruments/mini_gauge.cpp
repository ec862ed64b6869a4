#include "ui/instruments/mini_gauge.h"

namespace rv {

MiniGauge::MiniGauge(GaugeQuantity quantity, bool running, const QString &key, double maxValue, double gaugeSize,
                     double measured, double reference, QWidget *parent)
    : GaugeWidget(quantity, true, running, maxValue, gaugeSize, measured, reference, parent)
{
    setObjectName(key);
    // Clicks go to whatever lies beneath, as if the gauge were a picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

} // namespace rv

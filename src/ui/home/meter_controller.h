#pragma once

#include <QWidget>

namespace rv {

class GaugePanel;
class StatusButton;
class WaveLoading;

// The status row over the gauges: the status indicator in the top-left corner, the wave display
// (power and bus voltage) in the top-right one, and the gauge group 45 design pixels lower,
// centred between them.
class MeterController : public QWidget
{
    Q_OBJECT

public:
    MeterController(StatusButton *status, WaveLoading *wave, GaugePanel *gauges, QWidget *parent = nullptr);

    // Takes the indicator and the wave display back (the landscape layout borrows them) and
    // places everything again.
    void reclaimCorners();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

private:
    StatusButton *m_status;
    WaveLoading *m_wave;
    GaugePanel *m_gauges;
};

} // namespace rv

#pragma once

#include "live/link_state.h"
#include "motor/motor_ui.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace rv {

// One point of a time-line chart: the running sample number and its value.
struct ChartPoint
{
    double n = 0;
    double value = 0;
    bool operator==(const ChartPoint &) const = default;
};

// The points of one chart for one update, one list per series in the chart's series order.
using ChartSeriesPoints = std::vector<std::vector<ChartPoint>>;

// The four charts of the home page, in panel order.
enum class LiveChart { Currents = 0, DqCurrents = 1, Speed = 2, Angles = 3 };
inline constexpr int kLiveChartCount = 4;

// What the home page's widget-free state asks of the page. The state decides every value and
// calls these only when something changed (gauges by more than 1e-8); the page only shows it.
// Every call arrives on the event loop's thread. Texts arrive localised, except the series names
// and units, which are never translated.
class LiveSink
{
public:
    virtual ~LiveSink() = default;

    // ---- gauges (the big gauge and both small gauges of the same quantity) ----
    virtual void updateSpeedRef(double rpm) = 0;
    virtual void updateSpeedMeas(double rpm) = 0;
    virtual void updateTorqueRef(double nm) = 0;
    virtual void updateTorqueMeas(double nm) = 0;
    virtual void updateTorqueRefMeas(double refNm, double measNm) = 0;
    // Degrees in [0, 360).
    virtual void updatePosMeas(double degrees) = 0;
    // The gauge ranges changed (after a parameter read): output rpm and output N·m.
    virtual void updateGaugeRanges(double maxSpeedRpm, double maxTorqueNm) = 0;

    // ---- status row ----
    // The link changed: the status indicator shows "no link" or "connecting" instead of a motor
    // state while the link is not Live. Arrives before the state code of the same update.
    virtual void updateLinkState(LinkState state) = 0;
    // Whether the gauges, the wave display, the temperatures and the charts show stale values:
    // they stay on screen, marked as not live (never cleared).
    virtual void updateStale(bool stale) = 0;
    // The status indicator's state code (0..18; 10 while a fault is shown). While the link is
    // not Live the indicator keeps it without announcing it.
    virtual void updateStatus(int state) = 0;
    // `running` (the shown state is 6) changed: gauges show their needles, the temperature label.
    virtual void runningChanged(bool running) = 0;
    // The wave display: first text ("12W"), second text ("24.5V"), level in [0, 1].
    virtual void updatePowerText(const QString &text) = 0;
    virtual void updateVoltageText(const QString &text) = 0;
    virtual void updatePowerRatio(double ratio) = 0;
    // Motor and driver temperature in °C, after either changed.
    virtual void updateTemperatures(int motorTemp, int driverTemp) = 0;

    // ---- charts ----
    // Whether a chart is on screen: only charts on screen are fed.
    virtual bool chartShown(LiveChart chart) const = 0;
    // Appends one update's points (one list per series) to a chart.
    virtual void appendChartPoints(LiveChart chart, const ChartSeriesPoints &points) = 0;
    // Names a chart's series; the chart starts over empty with these series.
    virtual void setChartSeries(LiveChart chart, const QStringList &names) = 0;

    // ---- page ----
    // The control mode shown changed (0 speed, 1 torque, 2 position, 3 MIT): slide the gauges.
    virtual void modeChanged(int mode) = 0;
    // Something the page shows from the state changed (targets, MIT values, link mode): redraw.
    virtual void rebuild() = 0;
    // A toast; `centred` puts it in the middle of the window (the mode switch's), else the top.
    virtual void showToast(MotorToastKind kind, const QString &text, bool centred) = 0;
    // An error the technician must see even while the link's own toasts are on screen (a STOP
    // that did not go out, a recording that ended). A sink without ranks shows it as an error.
    virtual void showAlarmToast(const QString &text) { showToast(MotorToastKind::Error, text, false); }
    // In USB mode with an uncalibrated motor, START asks first. The page shows a dialog titled
    // `title` with the buttons `okLabel` and `cancelLabel` and calls `answer` exactly once: true
    // for OK, false for CANCEL or any other way the dialog goes away.
    virtual void askToCalibrate(const QString &title, const QString &okLabel, const QString &cancelLabel,
                                std::function<void(bool accepted)> answer) = 0;
};

// Does nothing; a base for sinks that care about a few calls only.
class NullLiveSink : public LiveSink
{
public:
    void updateSpeedRef(double) override {}
    void updateSpeedMeas(double) override {}
    void updateTorqueRef(double) override {}
    void updateTorqueMeas(double) override {}
    void updateTorqueRefMeas(double, double) override {}
    void updatePosMeas(double) override {}
    void updateGaugeRanges(double, double) override {}
    void updateLinkState(LinkState) override {}
    void updateStale(bool) override {}
    void updateStatus(int) override {}
    void runningChanged(bool) override {}
    void updatePowerText(const QString &) override {}
    void updateVoltageText(const QString &) override {}
    void updatePowerRatio(double) override {}
    void updateTemperatures(int, int) override {}
    bool chartShown(LiveChart) const override { return true; }
    void appendChartPoints(LiveChart, const ChartSeriesPoints &) override {}
    void setChartSeries(LiveChart, const QStringList &) override {}
    void modeChanged(int) override {}
    void rebuild() override {}
    void showToast(MotorToastKind, const QString &, bool) override {}
    void askToCalibrate(const QString &, const QString &, const QString &, std::function<void(bool)> answer) override
    {
        if (answer)
            answer(false);
    }
};

} // namespace rv

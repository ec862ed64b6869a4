#pragma once

#include "common/localizations.h"
#include "common/number.h"
#include "live/live_sink.h"
#include "live/live_values.h"
#include "logging/datalog_codec.h"
#include "motor/parameter_set.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <cstdint>
#include <optional>

namespace rv {

class DataLogger;
class Preferences;

// One runtime-status update as the pipeline sees it: the motor's converted registers, the link
// mode and the parameters the conversions need. The page's state builds it from the Motor; tests
// build it from a table.
struct RuntimeInput
{
    std::function<std::optional<Number>(int id)> reg; // getRuntimeReg: id with its motor bits clear
    bool usbMode = false;
    // The link is up. The motor reports a loss as a runtime update on a link that is down; its
    // registers then hold nothing of the motor's.
    bool linkUp = true;
    double gearRatio = 6;        // G
    double torqueConstant = 0.1; // Kt, N·m per A
    double nominalBusVoltage = 48; // parameter 6
    double nominalCurrent = 24;    // parameter 1
};

// The data-log samples' conversions: torque at the output is current × Kt × G.
struct DataLogUnits
{
    double gearRatio = 6;
    double torqueConstant = 0.1;
};

// The live data pipeline of the home page, without widgets: runtime status, data-log samples and
// parameter reads in, gauge values, chart points, indicator states, toasts and CSV rows out.
// It keeps its state in the page's LiveValues and reports every change to a LiveSink.
//
// Robust against what the link and the preferences may hold: the fault word is read as an
// unsigned 32-bit value, states and temperatures that are not finite or not in the integer range
// are skipped, and every sample index is checked against the sample's length.
class LivePipeline
{
public:
    // Preference keys of the ramp durations and of the data-log switch.
    static constexpr const char *kSpeedRampKey = "speedRampDurationInMs";
    static constexpr const char *kTorqueRampKey = "torqueRampDurationInMs";
    static constexpr const char *kPositionRampKey = "posRampDurationInMs";
    static constexpr const char *kLogEnabledKey = "logEnabled";
    static constexpr const char *kDataLogCfgKey = "dataLogCfg";

    // `dataLogger` may be null (no CSV files).
    LivePipeline(LiveValues &values, LiveSink &sink, DataLogger *dataLogger, UiContext ui);

    // ---- the four motor callbacks' work ----
    // A motor answered the handshake: the link is Connecting until its first runtime update.
    void onLinkConnected();
    // A runtime update on a link that is up makes the link Live; one on a link that is down is
    // the loss: the indicator says so, every value on screen is kept as it was and marked
    // stale, and the motor counts as stopped.
    void onRuntimeStatus(const RuntimeInput &input);
    void onDataLog(const DataLogSamples &samples, const DataLogUnits &units);
    // New gauge ranges, success toast and info log with the parameter map.
    void onParametersRetrieved(const ParameterSet &parameters, bool usbMode);

    // ---- preferences ----
    // Stores the configuration ("dataLogCfg" and each signal's index under its name) and takes
    // the indexes of IQ, IQRef, ESpeed and Position from the list itself.
    void saveDataLogCfgPrefs(Preferences &prefs, const QList<int> &list);
    // Each ramp duration: the stored integer, or the current value written when absent.
    void loadRampDuration(Preferences &prefs);
    // "logEnabled", true when absent.
    void loadLogEnabled(Preferences &prefs);

    // ---- charts ----
    // The series names of a chart for the link mode (never localised).
    static QStringList chartSeriesNames(LiveChart chart, bool usbMode);
    // Names the series of the charts on screen.
    void configChartDataSeries(bool usbMode);

    // ---- pure helpers (tests check them by table) ----
    // The fault word to show: USB the value itself, ASPEP the high half above 0xFFFF, else the low
    // half. Nothing when the value is not a finite number in the 32-bit range.
    static std::optional<std::uint32_t> faultWord(const Number &value, bool usbMode);
    // The wave display's level: power / (nominal voltage × nominal current), within [0, 1];
    // nothing when it cannot be computed (a nominal value of 0, a non-finite power).
    static std::optional<double> powerRatio(double power, double nominalVoltage, double nominalCurrent);
    // An angle in radians as a non-negative remainder: [0, 2π).
    static double wrapRadians(double rad);
    // A state or temperature value as an integer, or nothing when not finite or out of range.
    static std::optional<int> toIntChecked(const Number &value);

private:
    QString local(const QString &text) const { return m_ui.toLocal(text); }
    void setLink(LinkState state);
    void linkLost();
    bool runtimeState(const RuntimeInput &input);
    void runtimeGauges(const RuntimeInput &input);
    void runtimeCharts(const RuntimeInput &input, double n);
    void enterRunning(bool running);

    LiveValues &m_values;
    LiveSink &m_sink;
    DataLogger *m_dataLogger;
    UiContext m_ui;
    ChartSeriesPoints m_groups[kLiveChartCount]; // reused for every packet
    bool m_shownRunning = false; // the running look the page was last told
    // The wave's texts start empty: the first reading is shown even when it equals the initial
    // last value (an idle motor's 0 W would otherwise never appear).
    bool m_voltageShown = false;
    bool m_powerShown = false;
};

} // namespace rv

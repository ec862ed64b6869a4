/*
 * Test doubles for the home page's live logic. RecordingSink implements LiveSink: most display
 * updates become one text line in calls, while toasts, chart appends, series names and calibration
 * questions are kept as typed records. RecordingDrive implements DriveMotor by logging each
 * command as text in commands. Its query methods answer at once, inside the call, from public
 * preset fields. stopMotor only keeps its callback, so a test decides when and how a stop is
 * answered.
 */
#pragma once

// Recorders for the home page's widget-free state: a sink that keeps every call the page would
// get, and a drive that keeps every motor command instead of sending it.
#include "live/drive_motor.h"
#include "live/live_sink.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace rv::test {

class RecordingSink : public LiveSink
{
public:
    struct Toast
    {
        MotorToastKind kind;
        QString text;
        bool centred;
    };
    struct Append
    {
        LiveChart chart;
        ChartSeriesPoints points;
    };
    struct CalibrationAsk
    {
        QString title;
        QString ok;
        QString cancel;
        // Moved in and never called here, so a test can later answer the question with true or
        // false.
        std::function<void(bool)> answer;
    };

    // %1 uses QString::arg's default double formatting, so 100.0 is logged as "100" and 0.5 as
    // "0.5"; expected strings must be written in that form.
    void updateSpeedRef(double v) override { calls << QStringLiteral("speedRef %1").arg(v); }
    void updateSpeedMeas(double v) override { calls << QStringLiteral("speedMeas %1").arg(v); }
    void updateTorqueRef(double v) override { calls << QStringLiteral("torqueRef %1").arg(v); }
    void updateTorqueMeas(double v) override { calls << QStringLiteral("torqueMeas %1").arg(v); }
    void updateTorqueRefMeas(double r, double m) override { calls << QStringLiteral("torqueRefMeas %1 %2").arg(r).arg(m); }
    void updatePosMeas(double deg) override
    {
        // Positions are also kept as numbers, so tests can compare them without parsing the text
        // line.
        positions.push_back(deg);
        calls << QStringLiteral("posMeas %1").arg(deg);
    }
    void updateGaugeRanges(double s, double t) override { calls << QStringLiteral("ranges %1 %2").arg(s).arg(t); }
    void updateLinkState(LinkState state) override
    {
        // Indexed by the enum's integer value, so this table's order has to follow LinkState's
        // enumerator order.
        static const char *const names[] = {"NoLink", "Connecting", "Live"};
        calls << QStringLiteral("link ") + QLatin1String(names[static_cast<int>(state)]);
    }
    void updateStale(bool stale) override { calls << QStringLiteral("stale %1").arg(stale); }
    void updateStatus(int state) override
    {
        // Status codes are also kept as numbers in states, in call order.
        states.push_back(state);
        calls << QStringLiteral("status %1").arg(state);
    }
    void runningChanged(bool running) override { calls << QStringLiteral("running %1").arg(running); }
    void updatePowerText(const QString &t) override { calls << QStringLiteral("power ") + t; }
    void updateVoltageText(const QString &t) override { calls << QStringLiteral("voltage ") + t; }
    void updatePowerRatio(double r) override { calls << QStringLiteral("ratio %1").arg(r); }
    void updateTemperatures(int m, int d) override { calls << QStringLiteral("temps %1 %2").arg(m).arg(d); }
    // Indexed by the chart's integer value; a test clears an entry of shown to make the page see
    // that chart as hidden.
    bool chartShown(LiveChart chart) const override { return shown[static_cast<int>(chart)]; }
    void appendChartPoints(LiveChart chart, const ChartSeriesPoints &points) override
    {
        // Kept as typed records rather than text so tests can inspect the points; appendsOf counts
        // them per chart.
        appends.push_back({chart, points});
    }
    void setChartSeries(LiveChart chart, const QStringList &names) override
    {
        // series holds only the latest names for each chart, while seriesSet records every call,
        // repeats included.
        series[chart] = names;
        seriesSet.push_back(chart);
    }
    void modeChanged(int mode) override { calls << QStringLiteral("mode %1").arg(mode); }
    void rebuild() override { ++rebuilds; }
    void showToast(MotorToastKind kind, const QString &text, bool centred) override
    {
        toasts.push_back({kind, text, centred});
    }
    void askToCalibrate(const QString &title, const QString &ok, const QString &cancel,
                        std::function<void(bool)> answer) override
    {
        asks.push_back({title, ok, cancel, std::move(answer)});
    }

    // Calls whose text starts with `prefix`.
    QStringList callsStarting(const QString &prefix) const
    {
        QStringList out;
        for (const QString &c : calls)
            if (c.startsWith(prefix))
                out << c;
        return out;
    }
    // Counts the appends that went to one chart; each comparison adds 1 on a match and 0
    // otherwise.
    int appendsOf(LiveChart chart) const
    {
        int n = 0;
        for (const Append &a : appends)
            n += a.chart == chart;
        return n;
    }
    // Clears only the per-run records; shown, series, seriesSet, asks and rebuilds keep their
    // contents across a reset.
    void reset()
    {
        calls.clear();
        positions.clear();
        states.clear();
        appends.clear();
        toasts.clear();
    }

    // The listed entries start true, so the charts they cover count as visible until a test says
    // otherwise.
    bool shown[kLiveChartCount] = {true, true, true, true};
    QStringList calls;
    std::vector<double> positions;
    std::vector<int> states;
    std::vector<Append> appends;
    std::map<LiveChart, QStringList> series;
    std::vector<LiveChart> seriesSet; // every chart named, in call order
    std::vector<Toast> toasts;
    std::vector<CalibrationAsk> asks;
    int rebuilds = 0;
};

// Keeps the commands as text ("execSpeedRamp 100 100"); reads answer with preset values.
class RecordingDrive : public DriveMotor
{
public:
    bool usbMode() const override { return usb; }
    bool isConnected() const override { return connected; }
    void execSpeedRamp(double rpm, std::int64_t ms) override { commands << QStringLiteral("execSpeedRamp %1 %2").arg(rpm).arg(ms); }
    void execTorqueRamp(double nm, std::int64_t ms) override { commands << QStringLiteral("execTorqueRamp %1 %2").arg(nm).arg(ms); }
    void execPositionRamp(double rad, std::int64_t ms) override
    {
        // The angle is written in fixed notation with four decimals, so 2 rad is logged as
        // "execPositionRamp 2.0000 …"; ms keeps its integer form.
        commands << QStringLiteral("execPositionRamp %1 %2").arg(rad, 0, 'f', 4).arg(ms);
    }
    void execPositionMit(double pos, double sff, double tff, double kp, double kd) override
    {
        // Only pos gets the fixed four-decimal form; the feed-forwards and gains use the default
        // formatting.
        commands << QStringLiteral("execPositionMit %1 %2 %3 %4 %5").arg(pos, 0, 'f', 4).arg(sff).arg(tff).arg(kp).arg(kd);
    }
    void setControlMode(int m) override { commands << QStringLiteral("setControlMode %1").arg(m); }
    void setInputMode(int m) override { commands << QStringLiteral("setInputMode %1").arg(m); }
    void getControlMode(std::function<void(int)> r) override
    {
        commands << QStringLiteral("getControlMode");
        // The answer is delivered before getControlMode returns; a null callback leaves only the
        // logged command.
        if (r)
            r(controlModeAnswer);
    }
    void getInputMode(std::function<void(int)> r) override
    {
        commands << QStringLiteral("getInputMode");
        if (r)
            r(inputModeAnswer);
    }
    void startMotor() override { commands << QStringLiteral("startMotor"); }
    void stopMotor(std::function<void(bool)> answered) override
    {
        commands << QStringLiteral("stopMotor");
        // Not called here; a second stop replaces the first stop's callback, so only the latest
        // can still be answered.
        stopAnswered = std::move(answered);
    }
    void stopMotorNow() override { commands << QStringLiteral("stopMotorNow"); }
    void ackFaultOver() override { commands << QStringLiteral("ackFaultOver"); }
    void isMotorCalibrated(std::function<void(bool)> r) override
    {
        commands << QStringLiteral("isMotorCalibrated");
        // Answers synchronously from calibrated, so setting it false lets a test walk the
        // not-calibrated branch.
        if (r)
            r(calibrated);
    }
    void calibrateMotor() override { commands << QStringLiteral("calibrateMotor"); }

    bool usb = false;
    bool connected = true;
    bool calibrated = true;
    // Returned by getControlMode and getInputMode until a test sets another value.
    int controlModeAnswer = -1;
    int inputModeAnswer = -1;
    QStringList commands;
    std::function<void(bool)> stopAnswered; // the last stop's answer callback, for the test to call
};

} // namespace rv::test

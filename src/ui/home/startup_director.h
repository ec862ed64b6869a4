#pragma once

#include "ui/home/home_page.h"
#include "ui/home/paint_tally.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <vector>

namespace rv {

// The start-up switches for demos, screenshots, documentation and measurements.
struct StartupOptions
{
    std::optional<MyHomepage::Page> openPage;
    QString openName;
    QString screenshotPath;
    int quitAfterMs = -1;
    int probeSeconds = 0;       // 0: no probe
    int probeWarmupSeconds = 5;
    bool probeIdle = false;     // measure a connected motor standing still instead of a running one
    bool widgetGallery = false; // the instruments' gallery instead of the window
};

// Carries out the start-up switches once the window is up: --open waits until the link mode is
// known (the first connection, or a few seconds without one, which means serial or bridge), so
// the pages that exist only in one mode are judged rightly; --screenshot waits for the page to be
// open and, with a motor connected, for its first runtime record, so the picture shows live
// values rather than whatever a fixed delay happened to catch; --quit-after bounds it all.
class StartupDirector : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 50;
    static constexpr int kLinkWaitMs = 4000;  // without a connection by then: serial/bridge mode
    static constexpr int kSettleMs = 400;     // drawer slides and the first repaint after a record
    static constexpr int kRecordWaitMs = 1000; // after the parameter read, runtime reads every 100 ms

    StartupDirector(QWidget &window, MyHomepage &page, StartupOptions options);

    int exitCode() const { return m_exitCode; }

private:
    enum class Phase { WaitLink, WaitRecord, Settle, Done };

    void poll();
    void linkModeKnown();
    void takeScreenshot();
    void finish();

    QWidget &m_window;
    MyHomepage &m_page;
    StartupOptions m_options;
    Phase m_phase = Phase::WaitLink;
    QElapsedTimer m_since;
    QElapsedTimer m_readyClock; // since the motor's parameters were read
    QTimer m_poll;
    bool m_screenshotPending = false;
    int m_exitCode = 0;
};

// --probe: measures the running window. Start-up to the first painted home page, then, once the
// motor runs (or, with the idle switch, once it is connected, read and standing still) and a
// warm-up has passed, over the given seconds: the process's own CPU time as a share of one core,
// the event loop's lateness (a 10 ms timer's delay beyond its period, p99 and max), the paints
// per second of the big gauge, the wave display, each chart and the whole window, the chart
// points per second that arrived, and the resident memory; prints one line of JSON with the
// targets for that load and whether they were met, and quits.
class StartupProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTickMs = 10;

    // The budgets: a connected motor standing still, one running with the data log slow (up to
    // kSlowPointsPerS chart points a second), and one running with it at its fastest.
    static constexpr double kIdleCpuTarget = 0.01;
    static constexpr double kSlowCpuTarget = 0.03;
    static constexpr double kFastCpuTarget = 0.15;
    static constexpr double kSlowPointsPerS = 100;
    static constexpr double kLateP99TargetMs = 8;
    static constexpr double kStartupTargetMs = 300;
    static constexpr int kBusiestShown = 12; // widget classes named with their paints per second

    StartupProbe(QWidget &window, MyHomepage &page, int seconds, int warmupSeconds, bool idle = false);

    // Seconds since the process started (Linux: from its start time; elsewhere from main).
    static double processAgeSeconds();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();
    bool motorAsWanted() const;
    void startMeasuring();
    void report();

    MyHomepage &m_page;
    int m_seconds;
    int m_warmupSeconds;
    double m_firstPaintS = -1;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_phaseClock;
    bool m_idle;
    enum class Phase { WaitMotor, Warmup, Measure } m_phase = Phase::WaitMotor;
    std::vector<double> m_lateMs;
    double m_cpuStart = 0;
    double m_wallStart = 0;
    std::int64_t m_pointsStart = 0;
    bool m_motorChanged = false; // the motor left the wanted state while measured
    PaintTally *m_allPaints = nullptr;
    PaintTally *m_widgetPaints = nullptr;
    QPointer<QWidget> m_bigGauge;
    QPointer<QWidget> m_wave;
    std::vector<QPointer<QWidget>> m_charts;
};

} // namespace rv

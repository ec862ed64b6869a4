/*
 * Two helpers run from startup, each driven by a timer. StartupDirector carries out command-line
 * requests with a polled phase machine. It waits for the window to be exposed and for the link to
 * connect or time out, then opens the requested page. If a screenshot is wanted, it waits for a
 * runtime record or settles, saves a PNG of the window and may quit with its exit code, while a
 * single-shot timer caps the whole run. StartupProbe waits until the motor is in the wanted state,
 * warms up, then measures timer lateness, CPU share, sample rate and paint rates, prints one JSON
 * line and exits.
 */
#include "ui/home/startup_director.h"

#include "common/run_measures.h"
#include "live/home_state.h"
#include "motor/motor.h"
#include "ui/home/chart_panel.h"
#include "ui/home/gauge_group.h"
#include "ui/instruments/posometer.h"
#include "ui/instruments/speedometer.h"
#include "ui/instruments/timelinechart.h"
#include "ui/instruments/torqometer.h"
#include "ui/instruments/waveloading.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace rv {

namespace {

void complain(const QString &text)
{
    std::fprintf(stderr, "rotavisor: %s\n", qUtf8Printable(text));
    // Flushing at once keeps the message ahead of any output that follows or an early exit.
    std::fflush(stderr);
}

bool exposed(QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    // A window without a native handle yet counts as not exposed.
    return handle && handle->isExposed();
}

double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Resident memory in MiB from /proc, -1 where there is none.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The large gauge of the set on screen: the one of its mode, the position gauge in MIT mode.
QWidget *bigGaugeOf(const GaugeSet *set)
{
    if (!set)
        return nullptr;
    // Mode 0 is speed and 1 is torque; any other mode shows the position gauge.
    switch (set->mode()) {
    case 0:
        return set->speedometer();
    case 1:
        return set->torqometer();
    default:
        return set->posometer();
    }
}

double perSecond(long count, double seconds)
{
    // A zero or negative duration gives 0 instead of a division.
    return seconds > 0 ? static_cast<double>(count) / seconds : 0.0;
}

} // namespace

StartupDirector::StartupDirector(QWidget &window, MyHomepage &page, StartupOptions options)
    : m_window(window), m_page(page), m_options(std::move(options))
{
    // An empty path means no screenshot is wanted.
    m_screenshotPending = !m_options.screenshotPath.isEmpty();
    m_since.start();
    connect(&m_poll, &QTimer::timeout, this, &StartupDirector::poll);
    // Without a page to open or a screenshot to take, the poll never runs, and only the quit
    // timer, if set, acts.
    if (m_options.openPage || m_screenshotPending)
        m_poll.start(kPollMs);
    // A negative quitAfterMs means the director never quits the application itself.
    if (m_options.quitAfterMs >= 0) {
        QTimer::singleShot(m_options.quitAfterMs, this, [this] {
            // The upper bound: a screenshot still waiting is taken now, whatever it shows.
            if (m_screenshotPending && exposed(m_window))
                takeScreenshot();
            else if (m_screenshotPending) {
                complain(QStringLiteral("the window was never shown; no screenshot"));
                m_exitCode = 1;
            }
            finish();
        });
    }
}

void StartupDirector::poll()
{
    Motor &motor = m_page.state().motor();
    switch (m_phase) {
    case Phase::WaitLink:
        if (!exposed(m_window))
            return;
        // m_since runs from construction, so if the window is exposed late, the link wait may
        // already be over and the mode is taken at once.
        if (motor.isConnected() || m_since.elapsed() >= kLinkWaitMs)
            linkModeKnown();
        return;
    case Phase::WaitRecord:
        // The first runtime record: the indicator and the wave display now show the motor. A
        // record that changed neither (a motor reporting state 8 at 0 V) still comes within a
        // few status ticks of the parameters being read.
        if (!motor.ready())
            m_readyClock.invalidate();
        else if (!m_readyClock.isValid())
            m_readyClock.start();
        if (!motor.isConnected() || m_page.runtimeUpdates() > 0
            || (m_readyClock.isValid() && m_readyClock.elapsed() >= kRecordWaitMs)) {
            m_phase = Phase::Settle;
            // The settle time is counted from this restart.
            m_since.restart();
        }
        return;
    case Phase::Settle:
        if (m_since.elapsed() >= kSettleMs) {
            takeScreenshot();
            m_phase = Phase::Done;
            m_poll.stop();
            // With a quit time set, the run ends right after the screenshot rather than at that
            // time, with exit code 1 if saving failed.
            if (m_options.quitAfterMs >= 0)
                finish();
        }
        return;
    case Phase::Done:
        return;
    }
}

void StartupDirector::linkModeKnown()
{
    if (m_options.openPage) {
        // openPage returns an empty reason on success, so only a failure is reported.
        const QString why = m_page.openPage(*m_options.openPage);
        if (!why.isEmpty())
            complain(QStringLiteral("--open ") + m_options.openName + QStringLiteral(": not opened, ") + why);
    }
    // Without a screenshot, the director stops polling after the page is opened.
    if (!m_screenshotPending) {
        m_phase = Phase::Done;
        m_poll.stop();
        return;
    }
    const bool connected = m_page.state().motor().isConnected();
    // A motor that is not connected sends no record, so the director goes straight to settling.
    m_phase = connected ? Phase::WaitRecord : Phase::Settle;
    m_since.restart();
}

void StartupDirector::takeScreenshot()
{
    if (!m_screenshotPending)
        return;
    // The flag is cleared before saving, so a failed save is not retried by the quit timer.
    m_screenshotPending = false;
    if (!m_window.grab().save(m_options.screenshotPath, "PNG")) {
        complain(QStringLiteral("could not write the screenshot to ") + m_options.screenshotPath);
        m_exitCode = 1;
        return;
    }
    // On success, only the path is printed on stdout.
    std::printf("%s\n", qUtf8Printable(m_options.screenshotPath));
    std::fflush(stdout);
}

void StartupDirector::finish()
{
    QApplication::exit(m_exitCode);
}

double StartupProbe::processAgeSeconds()
{
    // Field 22 of /proc/self/stat is the start time in clock ticks after boot; CLOCK_BOOTTIME
    // is on the same scale.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // The process name sits in parentheses and may itself contain spaces or ')'. Searching for
        // the last ')' and skipping ") " lands on field 3.
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        // After the name, fields start at number 3.
        if (fields.size() > 19) {
            // Index 19 is field 22. For example, a start at 95000 ticks at 100 ticks per second is
            // 950 s after boot; at 1000 s of boot time the age is 50 s.
            const double ticks = fields.at(19).toDouble();
            timespec boot{};
            clock_gettime(CLOCK_BOOTTIME, &boot);
            const double now = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) * 1e-9;
            return now - ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
        }
    }
    return -1;
}

StartupProbe::StartupProbe(QWidget &window, MyHomepage &page, int seconds, int warmupSeconds, bool idle)
    : QObject(&page), m_page(page), m_seconds(seconds), m_warmupSeconds(warmupSeconds), m_idle(idle)
{
    window.installEventFilter(this);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StartupProbe::tick);
    m_timer.start(kTickMs);
    m_sinceTick.start();
}

bool StartupProbe::eventFilter(QObject *watched, QEvent *event)
{
    // Only the first paint is recorded, while m_firstPaintS is still negative, and the filter then
    // removes itself so later paints cost nothing.
    if (event->type() == QEvent::Paint && m_firstPaintS < 0) {
        m_firstPaintS = processAgeSeconds();
        watched->removeEventFilter(this);
    }
    return false;
}

bool StartupProbe::motorAsWanted() const
{
    const Motor &motor = m_page.state().motor();
    const bool running = m_page.state().values().running;
    if (!m_idle)
        return running;
    // Standing still means connected, its parameters read and its state shown, not running.
    return motor.isConnected() && motor.ready() && m_page.runtimeUpdates() > 0 && !running;
}

void StartupProbe::tick()
{
    // The lateness is the time since the previous tick beyond kTickMs: a tick 3.5 ms after it was
    // due gives 3.5, and an early one gives 0. The first interval counts from construction.
    const double late = std::max(0.0, static_cast<double>(m_sinceTick.nsecsElapsed()) / 1e6 - kTickMs);
    m_sinceTick.restart();
    switch (m_phase) {
    case Phase::WaitMotor:
        // There is no timeout, so the probe waits as long as the motor takes.
        if (motorAsWanted()) {
            m_phase = Phase::Warmup;
            m_phaseClock.start();
        }
        return;
    case Phase::Warmup:
        if (m_phaseClock.elapsed() >= m_warmupSeconds * 1000)
            startMeasuring();
        return;
    case Phase::Measure:
        // Lateness is collected only during measurement, which startMeasuring clears.
        m_lateMs.push_back(late);
        // The flag is sticky: leaving the wanted state once marks the whole measurement.
        m_motorChanged = m_motorChanged || !motorAsWanted();
        if (m_phaseClock.elapsed() >= m_seconds * 1000)
            report();
        return;
    }
}

void StartupProbe::startMeasuring()
{
    m_phase = Phase::Measure;
    // The tallies are created only now, so warm-up paints are not counted; the probe is their
    // parent.
    m_allPaints = new PaintTally(this);
    m_allPaints->watch(QCoreApplication::instance());
    m_widgetPaints = new PaintTally(this);
    // The portrait page's own gauges are used, otherwise the drawer's. A missing panel gives a
    // null gauge, which watch ignores.
    const GaugePanel *panel = m_page.isPortrait() ? m_page.gauges() : m_page.drawerGauges();
    m_bigGauge = bigGaugeOf(panel ? panel->current() : nullptr);
    m_wave = m_page.wave();
    m_widgetPaints->watch(m_bigGauge);
    m_widgetPaints->watch(m_wave);
    for (int i = 0; i < ChartPanel::kCharts; ++i) {
        QWidget *plot = m_page.charts()->chart(i)->plot();
        // QPointer turns into null if a chart goes away, and then its paint count reads 0.
        m_charts.emplace_back(plot);
        m_widgetPaints->watch(plot);
    }
    // Chart points per second come from how far the sample index advances from here.
    m_pointsStart = m_page.state().values().sampleIndex;
    m_lateMs.clear();
    m_phaseClock.restart();
    m_cpuStart = processCpuSeconds();
    m_wallStart = monotonicSeconds();
}

void StartupProbe::report()
{
    m_timer.stop();
    const double wall = monotonicSeconds() - m_wallStart;
    // CPU seconds per wall second give the share of one core: 1.5 means one and a half cores busy.
    const double cpu = (processCpuSeconds() - m_cpuStart) / wall;
    const double lateMax = m_lateMs.empty() ? 0.0 : *std::max_element(m_lateMs.begin(), m_lateMs.end());
    const double lateP99 = percentile(m_lateMs, 0.99);
    const double points = perSecond(static_cast<long>(m_page.state().values().sampleIndex - m_pointsStart), wall);
    const double startupMs = m_firstPaintS * 1000;

    QStringList charts;
    for (const QPointer<QWidget> &chart : m_charts)
        charts << QString::number(perSecond(m_widgetPaints->paints(chart), wall), 'f', 1);

    QStringList busiest;
    for (const auto &[name, paints] : m_allPaints->busiest(kBusiestShown))
        busiest << QStringLiteral("\"%1\": %2").arg(name).arg(perSecond(paints, wall), 0, 'f', 1);

    // The idle target applies when idle. Otherwise the rate of chart points picks the slow or the
    // fast target.
    const double cpuTarget = m_idle ? kIdleCpuTarget : points <= kSlowPointsPerS ? kSlowCpuTarget : kFastCpuTarget;
    // All three limits must hold for withinTargets to be true.
    const bool within = cpu <= cpuTarget && lateP99 <= kLateP99TargetMs && startupMs <= kStartupTargetMs;
    std::printf("{\"motor\": \"%s\", \"startupToFirstPaintMs\": %.0f, \"cpuShareOfOneCore\": %.3f, "
                "\"lateP99Ms\": %.2f, \"lateMaxMs\": %.2f, \"ticks\": %zu, \"rssMiB\": %.1f, "
                "\"chartPointsPerS\": %.0f, \"bigGaugePaintsPerS\": %.1f, \"wavePaintsPerS\": %.1f, "
                "\"chartPaintsPerS\": [%s], \"allPaintsPerS\": %.1f, \"busiestPaintsPerS\": {%s}, "
                "\"motorChangedWhileMeasured\": %s, "
                "\"targets\": {\"cpuShareOfOneCore\": %.2f, \"lateP99Ms\": %.0f, \"startupToFirstPaintMs\": %.0f}, "
                "\"withinTargets\": %s}\n",
                m_idle ? "idle" : "running", startupMs, cpu, lateP99, lateMax, m_lateMs.size(), residentMiB(), points,
                perSecond(m_widgetPaints->paints(m_bigGauge), wall), perSecond(m_widgetPaints->paints(m_wave), wall),
                qUtf8Printable(charts.join(QStringLiteral(", "))),
                perSecond(m_allPaints->paints(QCoreApplication::instance()), wall),
                qUtf8Printable(busiest.join(QStringLiteral(", "))), m_motorChanged ? "true" : "false",
                cpuTarget, kLateP99TargetMs, kStartupTargetMs, within ? "true" : "false");
    std::fflush(stdout);
    // The exit code is 0 whatever the outcome, and the verdict is carried only by withinTargets in
    // the JSON.
    QApplication::exit(0);
}

} // namespace rv

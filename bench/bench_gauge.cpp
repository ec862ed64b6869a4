// Gauge under live load: one large speed gauge on screen (offscreen platform) fed 5,500 values a
// second, the data log's fastest sample rate, for 10 s after a 1 s warm-up.
//
// Reported: the process's CPU time per second of data (target: under 10 % of one core), the
// paints per second, and the lateness of a 5 ms probe timer (p99 and maximum; target p99 under
// 16 ms, one frame). A probe program rather than a Google Benchmark loop, because what matters is
// how the event loop copes when pushes and paints share it.
//
// Usage: bench_gauge [seconds]   (QT_QPA_PLATFORM defaults to offscreen)
#include "common/localizations.h"
#include "ui/instruments/speedometer.h"

#include "common/run_measures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr double kValuesPerSecond = 5500;
constexpr int kProbeMs = 5;
constexpr int kWarmUpMs = 1000;

class PaintCounter : public QObject
{
public:
    long paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    rv::Speedometer gauge(rv::UiContext(false), true, QStringLiteral("speed"), 750, {}, {}, 360, 0, 0);
    PaintCounter counter;
    gauge.installEventFilter(&counter);
    if (!qEnvironmentVariableIsSet("BENCH_GAUGE_HIDDEN"))
        gauge.show();

    QElapsedTimer clock;
    clock.start();
    long pushed = 0;
    // The feeder pushes every value that is due, as a burst of packets from the link would.
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const long due = static_cast<long>(clock.nsecsElapsed() / 1e9 * kValuesPerSecond);
        for (; pushed < due; ++pushed) {
            const double t = pushed / kValuesPerSecond;
            gauge.updateSpeedMeas(600 * std::sin(2 * M_PI * 0.5 * t) + 3 * std::sin(pushed * 0.7));
            gauge.updateSpeedRef(600 * std::sin(2 * M_PI * 0.5 * (t + 0.05)));
        }
    });
    feeder.start(1);

    std::vector<double> lateness;
    qint64 lastProbe = -1;
    bool measuring = false;
    double cpuAtStart = 0;
    long paintsAtStart = 0;
    long pushedAtStart = 0;
    qint64 measureStartNs = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (measuring && lastProbe >= 0)
            lateness.push_back(std::max(0.0, (now - lastProbe) / 1e6 - kProbeMs));
        lastProbe = now;
    });
    probe.start(kProbeMs);

    QTimer::singleShot(kWarmUpMs, [&] {
        measuring = true;
        cpuAtStart = rv::processCpuSeconds();
        paintsAtStart = counter.paints;
        pushedAtStart = pushed;
        measureStartNs = clock.nsecsElapsed();
    });
    QTimer::singleShot(kWarmUpMs + seconds * 1000, [&] {
        const double wall = (clock.nsecsElapsed() - measureStartNs) / 1e9;
        const double cpu = rv::processCpuSeconds() - cpuAtStart;
        std::printf("gauge: %.0f values/s pushed, %.0f paints/s\n", (pushed - pushedAtStart) / wall,
                    (counter.paints - paintsAtStart) / wall);
        std::printf("cpu: %.1f %% of one core (%.3f s CPU per s of data)\n", 100 * cpu / wall, cpu / wall);
        std::printf("probe lateness (5 ms timer, %zu ticks): p99 %.2f ms, max %.2f ms\n", lateness.size(),
                    rv::percentile(lateness, 0.99), lateness.empty() ? 0.0 : *std::max_element(lateness.begin(), lateness.end()));
        QApplication::quit();
    });
    return app.exec();
}

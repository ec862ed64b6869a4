// Live chart load: one four-series time-line chart fed the way the data log feeds it at its
// fastest, 344 packets of 16 samples per second, for 10 s after a 2 s warm-up, offscreen.
//
// Reported: the process's CPU time per second of data (target: under 10 % of one core) and the
// lateness of a 5 ms probe timer on the same event loop (target: p99 under 16 ms, one frame),
// i.e. how long the chart keeps the loop from everything else.
//
// Usage: bench_chart [seconds]   (QT_QPA_PLATFORM=offscreen unless set)
#include "ui/instruments/timelinechart.h"

#include <qcustomplot.h>

#include "common/run_measures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <vector>

namespace {

constexpr double kPacketsPerSecond = 344.0;
constexpr int kSamplesPerPacket = 16;
constexpr int kSeries = 4;
constexpr int kProbeMs = 5;
constexpr double kWarmUpSeconds = 2.0;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double measureSeconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;

    rv::TimeLineChart chart{rv::UiContext(false)};
    chart.resize(540, 208);
    chart.updateSeries({QStringLiteral("IQ"), QStringLiteral("ID"), QStringLiteral("IQref"), QStringLiteral("IDref")});
    chart.show();
    int replots = 0;
    QObject::connect(chart.plot(), &QCustomPlot::afterReplot, [&] { ++replots; });

    QElapsedTimer clock;
    clock.start();
    std::int64_t sample = 0;
    std::int64_t packetsSent = 0;
    std::vector<rv::TimeSeriesPoints> lists(kSeries);

    // Packets are due at a steady rate; the feeder sends whatever is due on each of its ticks.
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(2);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const auto due = static_cast<std::int64_t>(static_cast<double>(clock.nsecsElapsed()) * 1e-9 * kPacketsPerSecond);
        for (; packetsSent < due; ++packetsSent) {
            for (int s = 0; s < kSeries; ++s) {
                lists[static_cast<std::size_t>(s)].clear();
                for (int k = 0; k < kSamplesPerPacket; ++k) {
                    const double t = static_cast<double>(sample + k);
                    lists[static_cast<std::size_t>(s)].push_back(
                        {sample + k, std::sin(t * 0.02 + s) * (5 + s) + 0.1 * std::sin(t * 1.3)});
                }
            }
            sample += kSamplesPerPacket;
            chart.appendSeriesData(lists);
        }
    });

    std::vector<double> latenessMs;
    qint64 lastProbe = -1;
    bool measuring = false;
    double cpuAtStart = 0;
    qint64 nsAtStart = 0;
    std::int64_t packetsAtStart = 0;
    int replotsAtStart = 0;
    int updatesAtStart = 0;

    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (measuring && lastProbe >= 0)
            latenessMs.push_back(std::max(0.0, static_cast<double>(now - lastProbe) * 1e-6 - kProbeMs));
        lastProbe = now;
    });

    QTimer::singleShot(static_cast<int>(kWarmUpSeconds * 1000), [&] {
        measuring = true;
        cpuAtStart = rv::processCpuSeconds();
        nsAtStart = clock.nsecsElapsed();
        packetsAtStart = packetsSent;
        replotsAtStart = replots;
        updatesAtStart = chart.plotUpdates();
    });
    QTimer::singleShot(static_cast<int>((kWarmUpSeconds + measureSeconds) * 1000), [&] {
        const double cpu = rv::processCpuSeconds() - cpuAtStart;
        const double wall = static_cast<double>(clock.nsecsElapsed() - nsAtStart) * 1e-9;
        const double packets = static_cast<double>(packetsSent - packetsAtStart);
        std::printf("chart: 4 series, %d-point packets at %.0f/s, %.1f s measured after %.0f s warm-up\n",
                    kSamplesPerPacket, kPacketsPerSecond, wall, kWarmUpSeconds);
        std::printf("  packets fed         %.0f (%.1f/s)\n", packets, packets / wall);
        std::printf("  plot data updates   %d (%.1f/s)\n", chart.plotUpdates() - updatesAtStart,
                    (chart.plotUpdates() - updatesAtStart) / wall);
        std::printf("  replots (paints)    %d (%.1f/s)\n", replots - replotsAtStart, (replots - replotsAtStart) / wall);
        std::printf("  CPU per data second %.1f %% of one core\n", 100.0 * cpu / wall);
        std::printf("  probe lateness      p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu ticks)\n",
                    rv::percentile(latenessMs, 0.50), rv::percentile(latenessMs, 0.99),
                    latenessMs.empty() ? 0.0 : *std::max_element(latenessMs.begin(), latenessMs.end()),
                    latenessMs.size());
        QApplication::quit();
    });

    feeder.start();
    probe.start();
    return QApplication::exec();
}

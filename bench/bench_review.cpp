// Recording review figures: time to the overview (read + pyramids + one frame of the whole run),
// the cost of a zoom/pan frame at many zoom levels, and memory against the samples'
// binary size (9 signals x 8 bytes x rows). A probe program: it prints figures, it asserts nothing.
//
//   bench_review [seconds...]     default: 60 600 (one minute and ten minutes at 5,500 samples/s)
#include "recording_generator.h"
#include "recording/recording_loader.h"
#include "recording/recording_rate.h"
#include "recording/review_envelope.h"
#include "recording/review_grouping.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include <time.h>

namespace {

using rv::bench::kRate;
using rv::bench::generate;
// About the plot width of a chart on a full-HD window.
constexpr int kWidth = 1000;

// Resident memory of this process in bytes, from the kernel's own account.
qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// This thread's own CPU time: a frame's cost without the time the scheduler gave other programs,
// which on a shared machine is most of the wall-clock tail.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

// One frame as the review page draws it: the points of every series of the four charts over the
// visible range.
void frame(const rv::LoadedRecording &r, const rv::ReviewGrouping &grouping, double from, double to)
{
    for (int chart = 0; chart < rv::ReviewGrouping::kCharts; ++chart) {
        for (int series : grouping.seriesOf(chart)) {
            const rv::EnvelopePoints points = rv::envelope(r, series, from, to, kWidth);
            if (points.x.empty())
                std::abort();
        }
    }
}

void measure(double seconds)
{
    QTemporaryDir dir;
    std::printf("\n== %.0f s at %.0f samples/s ==\n", seconds, kRate);
    const QString path = generate(dir.path(), seconds);
    std::printf("file: %.1f MB\n", double(QFile(path).size()) / 1e6);

    const qint64 rssBefore = residentBytes();
    rv::RecordingLoader loader;
    std::shared_ptr<const rv::LoadedRecording> loaded;
    QEventLoop loop;
    QObject::connect(&loader, &rv::RecordingLoader::finished, [&](std::shared_ptr<const rv::LoadedRecording> r) {
        loaded = std::move(r);
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    loader.load(path);
    loop.exec();
    const double loadedMs = double(clock.nsecsElapsed()) / 1e6;
    const rv::ReviewGrouping grouping = rv::ReviewGrouping::defaults(loaded->recording);
    frame(*loaded, grouping, 0, double(loaded->recording.rows));
    const double overviewMs = double(clock.nsecsElapsed()) / 1e6;
    const qint64 rssAfter = residentBytes();

    const qint64 rows = loaded->recording.rows;
    const double binary = 9.0 * 8.0 * double(rows);
    const auto rate = rv::estimateRate(rows, path);
    std::printf("rows: %lld, malformed: %lld, rate estimate: %.1f samples/s\n", static_cast<long long>(rows),
                static_cast<long long>(loaded->recording.malformed), rate.samplesPerSecond.value_or(0.0));
    std::printf("overview: %.0f ms (read + pyramids on the worker %.0f ms, one %d-column frame of %zu series %.1f ms)\n",
                overviewMs, loadedMs, kWidth, loaded->pyramids.size(), overviewMs - loadedMs);
    std::printf("memory: samples + pyramids %.1f MB = %.2fx the binary size %.1f MB; resident growth %.1f MB = %.2fx\n",
                double(loaded->bytes()) / 1e6, double(loaded->bytes()) / binary, binary / 1e6,
                double(rssAfter - rssBefore) / 1e6, double(rssAfter - rssBefore) / binary);

    // Zoom levels from the whole run down to about 100 samples, 300 random pans at each.
    std::mt19937 rng(2);
    std::vector<double> all;
    double worstP99 = 0;
    double worstCpuP99 = 0;
    std::printf("zoom/pan frame (all %zu series, %d columns):\n", loaded->pyramids.size(), kWidth);
    for (qint64 span = rows; span >= 100; span /= 2) {
        // Fractional starts, as dragging and zooming leave them.
        std::uniform_real_distribution<double> at(0, double(rows - span));
        std::vector<double> times, cpu;
        for (int i = 0; i < 300; ++i) {
            const double from = at(rng);
            QElapsedTimer t;
            t.start();
            const double cpuStart = threadCpuMs();
            frame(*loaded, grouping, from, from + double(span));
            cpu.push_back(threadCpuMs() - cpuStart);
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const double p99 = percentile(times, 0.99);
        worstP99 = std::max(worstP99, p99);
        worstCpuP99 = std::max(worstCpuP99, percentile(cpu, 0.99));
        all.insert(all.end(), times.begin(), times.end());
        std::printf("  span %9lld samples: p50 %.3f ms, p99 %.3f ms (CPU p50 %.3f ms, p99 %.3f ms)\n",
                    static_cast<long long>(span), percentile(times, 0.5), p99, percentile(cpu, 0.5), percentile(cpu, 0.99));
    }
    std::printf("zoom/pan p99 over all levels: %.3f ms, worst level p99 %.3f ms (CPU time %.3f ms)\n",
                percentile(all, 0.99), worstP99, worstCpuP99);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<double> runs;
    for (int i = 1; i < argc; ++i)
        runs.push_back(std::atof(argv[i]));
    if (runs.empty())
        runs = {60, 600};
    for (double s : runs)
        measure(s);
    return 0;
}

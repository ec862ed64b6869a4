// The review page's own figures, beside bench_review's figures for the model under it: from
// opening a recording to its overview drawn on the page, and the cost of a zoom/pan frame as the
// user sees it (the viewport moved, the charts refilled and painted) at many zoom levels. A probe
// program: it prints figures, it asserts nothing. Offscreen unless a platform is chosen.
//
//   bench_review_page [seconds...]     default: 60 600
#include "recording_generator.h"

#include "common/localizations.h"
#include "common/preferences.h"
#include "ui/review/review_plot.h"
#include "ui/review/review_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

void measure(double seconds)
{
    QTemporaryDir dir;
    std::printf("\n== %.0f s at %.0f samples/s, page 1366x740 ==\n", seconds, rv::bench::kRate);
    const QString path = rv::bench::generate(dir.path(), seconds);
    rv::Preferences prefs(dir.filePath(QStringLiteral("rotavisor.ini")));
    rv::ReviewView view(rv::UiContext(false), nullptr, prefs);
    view.resize(1366, 740);
    view.show();

    QEventLoop loop;
    QObject::connect(&view, &rv::ReviewView::loaded, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    view.openFile(path);
    loop.exec();
    view.plot()->replot(QCustomPlot::rpImmediateRefresh);
    std::printf("opening to overview drawn: %.0f ms\n", double(clock.nsecsElapsed()) / 1e6);

    const double rows = double(view.viewport().rows());
    std::mt19937 rng(7);
    std::printf("%14s %10s %10s\n", "span (rows)", "p50 ms", "p99 ms");
    std::vector<double> all;
    for (double span = rows; span >= 16; span /= 4) {
        std::uniform_real_distribution<double> start(0, std::max(0.0, rows - span));
        std::vector<double> frames;
        for (int i = 0; i < 60; ++i) {
            const double from = start(rng);
            QElapsedTimer frame;
            frame.start();
            view.viewport().setRange(from, from + span);
            view.viewportChanged();
            view.plot()->replot(QCustomPlot::rpImmediateRefresh);
            frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        }
        QCoreApplication::processEvents();
        all.insert(all.end(), frames.begin(), frames.end());
        std::printf("%14.0f %10.2f %10.2f\n", span, percentile(frames, 0.5), percentile(frames, 0.99));
    }
    std::printf("all zooms: p99 %.2f ms (target <= 16 ms)\n", percentile(all, 0.99));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<double> lengths;
    for (int i = 1; i < argc; ++i)
        lengths.push_back(QString::fromLocal8Bit(argv[i]).toDouble());
    if (lengths.empty())
        lengths = {60, 600};
    for (double seconds : lengths)
        measure(seconds);
    return 0;
}

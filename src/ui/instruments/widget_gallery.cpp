/*
 * Builds a demonstration page of the instruments, fed with made-up motor data. For each of four
 * scenes it adds a row with a status button, a wave display, a current chart and a gauge row.
 * Below these come a strip of status codes and three strips of the instruments' images.
 * `runWidgetGallery` either shows the page in a window or lays it out off screen and saves it as a
 * PNG after a short delay.
 */
#include "ui/instruments/widget_gallery.h"

#include "ui/instruments/timelinechart.h"
#include "ui/instruments/instrument_assets.h"
#include "ui/instruments/numchangewidget.h"
#include "ui/instruments/statusbutton.h"
#include "ui/instruments/waveloading.h"
#include "ui/instruments/widget_gallery_gauges.h"
#include "ui/shell/int_extension.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace rv {

namespace {

const QColor kBackground = QColor::fromRgba(0xFF16191E);
const QColor kCard = QColor::fromRgba(0xFF252931);

// One motor situation the gallery shows.
struct Scene
{
    const char *stateKey; // localisation key of the state's name
    // This is the status code given to `StatusButton`. Code 6 is the only one this file treats as
    // running: the title gets a percentage and the gauges are built running.
    int motorState;
    double load;          // share of the range in use, 0..1
    bool faulted;
};

// The faulted scene has load 0, so its wave display is empty; its gauge row is given 0.45 instead.
const Scene kScenes[] = {
    {"停止", 8, 0.0, false},
    {"运行", 6, 0.3, false},
    {"运行", 6, 0.9, false},
    {"异常", 10, 0.0, true},
};

QLabel *caption(const QString &text, int pixelSize = 12, QRgb colour = 0xB3FFFFFF)
{
    auto *l = new QLabel(text);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    l->setFont(f);
    // The colour is set through a style sheet in #AARRGGBB form, so its alpha survives.
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(colour).name(QColor::HexArgb)));
    return l;
}

// Three phase currents (and their sum) at the scene's load: a faulted motor's currents
// collapse halfway through the window.
TimeLineChart *sceneChart(const UiContext &ui, const Scene &scene)
{
    auto *chart = new TimeLineChart(ui);
    chart->setFixedSize(360, 150);
    chart->updateSeries({QStringLiteral("IA"), QStringLiteral("IB"), QStringLiteral("IC"), QStringLiteral("IQ")});
    // Example: load 0.3 gives an amplitude of 3.2 and load 0.9 gives 9.2; a stopped motor gives
    // 0.2.
    const double amplitude = scene.faulted ? 8.0 : 0.2 + 10.0 * scene.load;
    std::vector<TimeSeriesPoints> lists(4);
    for (int t = 0; t < 240; ++t) {
        // Example: at t = 156 the fade is e^-1 ≈ 0.37, and by t = 180 it is e^-5 ≈ 0.007.
        const double fade = scene.faulted && t > 150 ? std::exp(-(t - 150) / 6.0) : 1.0;
        const double a = amplitude * fade;
        // One period is 40 samples, so the 240 samples show six periods.
        const double phase = t * 2 * std::numbers::pi / 40.0;
        const double noise = 0.08 * std::sin(t * 1.7);
        lists[0].push_back({t, a * std::sin(phase) + noise});
        // The three phases are 120° apart and share the same noise term.
        lists[1].push_back({t, a * std::sin(phase - 2 * std::numbers::pi / 3) + noise});
        lists[2].push_back({t, a * std::sin(phase + 2 * std::numbers::pi / 3) + noise});
        // This series is a flat line at 1.5 times the amplitude, carrying the same noise and fade.
        lists[3].push_back({t, 1.5 * a + noise});
    }
    chart->appendSeriesData(lists);
    if (scene.faulted)
        chart->setPaused(true); // shows the resume control
    return chart;
}

QWidget *sceneRow(const UiContext &ui, const Scene &scene)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(8, 6, 8, 6);
    h->setSpacing(14);

    QString title = ui.toLocal(QString::fromUtf8(scene.stateKey));
    // Example: load 0.3 appends " 30%".
    if (scene.motorState == 6)
        title += QStringLiteral(" %1%").arg(std::lround(scene.load * 100));
    auto *name = caption(title, 14, 0xFFFFFFFF);
    name->setFixedWidth(80);
    h->addWidget(name);

    auto *status = new StatusButton(ui, nullptr, px(75));
    status->updateStatus(scene.motorState);
    h->addWidget(status);

    // Example: load 0.9 gives "360W". The voltage line shows 31.2 V when faulted and 24.0 V
    // otherwise, with one decimal.
    const double power = 400.0 * scene.load;
    auto *wave = new WaveLoading(QSizeF(px(75), px(75)), scene.load, QStringLiteral("%1W").arg(power, 0, 'f', 0),
                                 QStringLiteral("%1V").arg(scene.faulted ? 31.2 : 24.0, 0, 'f', 1));
    h->addWidget(wave);
    h->addWidget(sceneChart(ui, scene));
    h->addStretch(1);
    return row;
}

// A strip of images with their names under them.
QWidget *imageStrip(const QList<std::pair<QString, QString>> &images, int side, const QColor &tint = {})
{
    auto *strip = new QWidget;
    auto *h = new QHBoxLayout(strip);
    h->setContentsMargins(8, 4, 8, 4);
    h->setSpacing(10);
    for (const auto &[path, name] : images) {
        auto *cell = new QWidget;
        auto *v = new QVBoxLayout(cell);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        auto *img = new QLabel;
        // The default tint is an invalid colour, which selects the untinted pixmap.
        img->setPixmap(tint.isValid() ? tintedPixmap(path, QSize(side, side), tint) : instrumentPixmap(path, QSize(side, side)));
        img->setAlignment(Qt::AlignCenter);
        v->addWidget(img);
        auto *label = caption(name, 9, 0x8AFFFFFF);
        label->setAlignment(Qt::AlignCenter);
        v->addWidget(label);
        h->addWidget(cell);
    }
    h->addStretch(1);
    return strip;
}

QWidget *statusStrip(const UiContext &ui)
{
    auto *strip = new QWidget;
    auto *h = new QHBoxLayout(strip);
    h->setContentsMargins(8, 4, 8, 4);
    h->setSpacing(10);
    // Each of these nine codes gets its own button, so the strip shows them side by side.
    for (int code : {0, 2, 3, 6, 7, 10, 12, 13, 19}) {
        auto *b = new StatusButton(ui, nullptr, px(60));
        b->updateStatus(code);
        h->addWidget(b);
    }
    h->addSpacing(20);
    h->addWidget(new NumChangeWidget(3));
    h->addStretch(1);
    return strip;
}

QString assetName(const QString &path)
{
    // Every "ic_" is removed, not just a prefix. For example, "a/ic_tonic_b.svg" becomes "tonb".
    QString n = path.section(QLatin1Char('/'), -1);
    n.remove(QStringLiteral(".svg"));
    n.remove(QStringLiteral("ic_"));
    return n;
}

QList<std::pair<QString, QString>> named(const QStringList &paths)
{
    QList<std::pair<QString, QString>> out;
    for (const QString &p : paths)
        out.append({p, assetName(p)});
    return out;
}

} // namespace

QWidget *buildWidgetGallery(const UiContext &ui)
{
    // Resources are loaded before any pixmap is requested.
    initInstrumentResources();
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, kBackground);
    page->setPalette(pal);
    page->setWindowTitle(ui.toLocal(QStringLiteral("旋镜")));

    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(10, 10, 10, 10);
    v->setSpacing(4);
    for (const Scene &scene : kScenes) {
        v->addWidget(sceneRow(ui, scene));
        // The gauges run only in running scenes, and a faulted scene's gauges show load 0.45.
        v->addWidget(galleryGaugeRow(ui, scene.motorState == 6, scene.faulted ? 0.45 : scene.load));
    }
    v->addWidget(statusStrip(ui));

    using namespace instrument_asset;
    QStringList modes;
    QStringList pages;
    for (int i = 0; i < 4; ++i) {
        // Each mode image appears in both of its forms, giving eight images, followed by four page
        // images.
        modes << modeImage(i, true) << modeImage(i, false);
        pages << pageImage(i);
    }
    v->addWidget(imageStrip(named(modes), static_cast<int>(px(40))));
    v->addWidget(imageStrip(named(pages), static_cast<int>(px(45))));
    // These glyphs are white assets, so this strip tints them to stay visible on the dark
    // background.
    v->addWidget(imageStrip(named({kLogVerbose, kLogDebug, kLogInfo, kLogWarning, kLogError, kLogWtf, kLogOther,
                                   kDownArrow, kClearAll, kShare, kLightning, kChartPause, kChartResume, kChartExport}),
                            24, QColor::fromRgba(0xB3FFFFFF)));
    v->addStretch(1);
    return page;
}

int runWidgetGallery(const UiContext &ui, const QString &screenshotPath)
{
    QWidget *gallery = buildWidgetGallery(ui);
    // Closing the window deletes the gallery in both branches.
    gallery->setAttribute(Qt::WA_DeleteOnClose);
    if (screenshotPath.isEmpty()) {
        gallery->show();
        return QApplication::exec();
    }
    // The widget is shown so that it gets laid out and repainted, but it never reaches the screen.
    gallery->setAttribute(Qt::WA_DontShowOnScreen);
    gallery->show(); // lays everything out; nothing reaches the screen
    // A few frames for the charts' queued replots to land before the picture is taken.
    int rc = 0;
    // The lambda captures `rc` and `gallery` by reference. This works because `exec()` below does
    // not return until the lambda has called `exit`. The gallery is the context, so the lambda is
    // dropped if the widget is gone.
    QTimer::singleShot(250, gallery, [&] {
        if (gallery->grab().save(screenshotPath, "PNG")) {
            std::printf("%s\n", qUtf8Printable(screenshotPath));
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "could not write the gallery to %s\n", qUtf8Printable(screenshotPath));
            rc = 1;
        }
        gallery->close();
        QApplication::exit(rc);
    });
    QApplication::exec();
    // The result of `exec()` is ignored here; `rc` is the code the lambda set.
    return rc;
}

} // namespace rv

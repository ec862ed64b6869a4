// Rotavisor desktop application.
//
// Options for demos and CI (the program itself needs none):
//   --screenshot PATH  once the window is on screen and painted, save it as a PNG and print PATH
//   --quit-after MS    quit after MS milliseconds (a pending screenshot is taken first)
//   --widget-gallery   show every instrument in a few states instead of the window (with
//                      --screenshot: render them into PATH and exit)
#include "logging/debuglogger.h"
#include "ui/shell/app_setup.h"
#include "ui/shell/desktop_platform_services.h"
#include "ui/instruments/widget_gallery.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

struct Options
{
    QString screenshotPath;
    int quitAfterMs = -1;
    bool widgetGallery = false;
};

Options parseOptions(const QApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Rotavisor, service tool for brushless servo motors"));
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the window as a PNG once it is shown."),
                                        QStringLiteral("path"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                       QStringLiteral("Quit after the given time."), QStringLiteral("ms"));
    parser.addOption(screenshot);
    parser.addOption(quitAfter);
    const QCommandLineOption widgetGallery(QStringLiteral("widget-gallery"),
                                           QStringLiteral("Show every instrument in a few states."));
    parser.addOption(widgetGallery);
    parser.process(app);

    Options o;
    o.screenshotPath = parser.value(screenshot);
    o.widgetGallery = parser.isSet(widgetGallery);
    if (parser.isSet(quitAfter)) {
        bool ok = false;
        o.quitAfterMs = parser.value(quitAfter).toInt(&ok);
        if (!ok || o.quitAfterMs < 0) {
            std::fprintf(stderr, "--quit-after wants a number of milliseconds\n");
            std::exit(2);
        }
    }
    return o;
}

// Calls `then` once the window is exposed, plus a short settling time so that the first paint
// (fonts, icon) has reached the screen. Polling keeps this independent of the platform plugin.
void whenPainted(QWidget *window, std::function<void()> then)
{
    QWindow *handle = window->windowHandle();
    if (handle && handle->isExposed()) {
        QTimer::singleShot(200, window, std::move(then));
        return;
    }
    QTimer::singleShot(50, window, [window, then = std::move(then)]() mutable { whenPainted(window, std::move(then)); });
}

bool saveScreenshot(QWidget *window, const QString &path)
{
    if (!window->grab().save(path, "PNG")) {
        std::fprintf(stderr, "could not write the screenshot to %s\n", qUtf8Printable(path));
        return false;
    }
    std::printf("%s\n", qUtf8Printable(path));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("rotavisor"));
    const Options options = parseOptions(app);

    const rv::UiSetup setup = rv::setupApplication(app);
    if (options.widgetGallery)
        return rv::runWidgetGallery(setup.ui, options.screenshotPath);
    rv::DesktopPlatformServices services;
    rv::DebugLogger::setPlatformServices(&services);
    rv::DebugLogger::i(QStringLiteral("Rotavisor started"));
    rv::DebugLogger::i(QStringLiteral("UI locale: ") + setup.locale.name().replace(QLatin1Char('_'), QLatin1Char('-')));

    rv::MainWindow window(setup.ui);
    window.centreOnScreen();
    window.show();

    bool screenshotPending = !options.screenshotPath.isEmpty();
    int exitCode = 0;
    auto takeScreenshot = [&] {
        if (!screenshotPending)
            return;
        screenshotPending = false;
        if (!saveScreenshot(&window, options.screenshotPath))
            exitCode = 1;
    };
    if (screenshotPending)
        whenPainted(&window, takeScreenshot);
    if (options.quitAfterMs >= 0) {
        QTimer::singleShot(options.quitAfterMs, &app, [&] {
            takeScreenshot();
            QApplication::exit(exitCode);
        });
    }

    const int rc = app.exec();
    rv::DebugLogger::setPlatformServices(nullptr);
    return rc != 0 ? rc : exitCode;
}

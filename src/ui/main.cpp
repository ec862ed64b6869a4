// Rotavisor desktop application.
//
// Options for demos, documentation, CI and measurements (the program itself needs none):
//   --open PAGE        once the link mode is known, open a page: log, params, drive, data, browser,
//                      compare (the parameters compare view)
//   --screenshot PATH  once the page is open and, with a motor connected, its first runtime record
//                      is shown, save the window as a PNG and print PATH
//   --quit-after MS    quit after MS milliseconds at the latest (a pending screenshot is taken
//                      first); with --screenshot, quit as soon as the screenshot is saved
//   --widget-gallery   show every instrument in a few states instead of the window (with
//                      --screenshot: render them into PATH and exit)
//   --probe S          measure start-up, CPU, event-loop lateness and memory over S seconds of
//                      a running motor, print them as JSON and quit
//   --probe-idle       with --probe: measure a connected motor standing still instead
//   --review FILE      open a recorded data-log file on the review page
//   --plot FILE --png OUT [--from S] [--to S] [--size WxH]
//                      draw a recording's four charts into a PNG and exit, without a window
#include "common/quit_on_signals.h"
#include "logging/debuglogger.h"
#include "common/preferences.h"
#include "live/home_state.h"
#include "ui/home/home_page.h"
#include "ui/home/startup_director.h"
#include "ui/instruments/widget_gallery.h"
#include "ui/review/plot_command.h"
#include "ui/shell/app_setup.h"
#include "ui/shell/desktop_platform_services.h"
#include "ui/shell/main_window.h"
#include "ui/shell/toast.h"
#include "ui/shell/window_motor_ui.h"
#include "ui/shell/window_placement.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QTextStream>
#include <QVBoxLayout>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

[[noreturn]] void usageError(const QString &text)
{
    std::fprintf(stderr, "rotavisor: %s (see --help)\n", qUtf8Printable(text));
    std::exit(2);
}

int nonNegative(const QCommandLineParser &parser, const QCommandLineOption &option, const char *what)
{
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < 0)
        usageError(QStringLiteral("--%1 wants %2").arg(option.names().first(), QLatin1String(what)));
    return value;
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QStringLiteral("signal ") + QString::number(signal);
    }
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("rotavisor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ROTAVISOR_VERSION));
}

// The program's options, declared once for both looks at the command line.
struct OptionSet
{
    QCommandLineOption open{QStringLiteral("open"),
                            QStringLiteral("Open a page once the link mode is known: ")
                                + rv::MyHomepage::pageNames().join(QStringLiteral(", ")) + QLatin1Char('.'),
                            QStringLiteral("page")};
    QCommandLineOption screenshot{
        QStringLiteral("screenshot"),
        QStringLiteral("Save the window as a PNG once the page is open and the motor's first record is shown."),
        QStringLiteral("path")};
    QCommandLineOption quitAfter{QStringLiteral("quit-after"), QStringLiteral("Quit after the given time at the latest."),
                                 QStringLiteral("ms")};
    QCommandLineOption probe{QStringLiteral("probe"),
                             QStringLiteral("Measure the running window for the given seconds, print JSON, quit."),
                             QStringLiteral("seconds")};
    QCommandLineOption probeWarmup{QStringLiteral("probe-warmup"),
                                   QStringLiteral("Seconds of running motor before the probe measures (5)."),
                                   QStringLiteral("seconds")};
    QCommandLineOption probeIdle{QStringLiteral("probe-idle"),
                                 QStringLiteral("With --probe: measure a connected motor standing still, not a running one.")};
    QCommandLineOption widgetGallery{QStringLiteral("widget-gallery"),
                                     QStringLiteral("Show every instrument in a few states.")};
    QCommandLineOption review{QStringLiteral("review"), QStringLiteral("Open a recorded data-log file on the review page."),
                              QStringLiteral("file")};
    QCommandLineOption plot{QStringLiteral("plot"),
                            QStringLiteral("Draw a recording's four charts into the PNG given by --png and exit, without a window."),
                            QStringLiteral("file")};
    QCommandLineOption png{QStringLiteral("png"), QStringLiteral("With --plot: the picture to write."), QStringLiteral("out")};
    QCommandLineOption from{QStringLiteral("from"), QStringLiteral("With --plot: seconds from the first sample where the picture starts."),
                            QStringLiteral("seconds")};
    QCommandLineOption to{QStringLiteral("to"), QStringLiteral("With --plot: seconds from the first sample where the picture ends."),
                          QStringLiteral("seconds")};
    QCommandLineOption size{QStringLiteral("size"), QStringLiteral("With --plot: the picture's size in pixels (1200x900)."),
                            QStringLiteral("WxH")};

    void declareIn(QCommandLineParser &parser) const
    {
        parser.setApplicationDescription(QStringLiteral("Rotavisor, service tool for brushless servo motors"));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({open, screenshot, quitAfter, probe, probeWarmup, probeIdle, widgetGallery, review, plot, png, from, to, size});
    }
};

// Prints the usage or the version and exits, if that is all that was asked. Neither needs a
// window system, and over ssh or in a packaging script there is no display to connect to, so
// this runs before the GUI application exists. Anything else, a mistake included, is left to
// the full parse, after the GUI application has taken its own options (-platform, -style…) out
// of the command line.
void answerHelpOrVersion(int argc, char **argv)
{
    QCoreApplication core(argc, argv);
    nameApplication();
    QCommandLineParser parser;
    const OptionSet options;
    options.declareIn(parser);
    if (!parser.parse(QCoreApplication::arguments()))
        return;
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
}

// What the command line asks beyond the start-up switches.
struct CommandLine
{
    rv::StartupOptions startup;
    QString reviewPath;
    std::optional<rv::PlotRequest> plot;
};

std::optional<double> seconds(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    if (!parser.isSet(option))
        return std::nullopt;
    bool ok = false;
    const double value = parser.value(option).toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        usageError(QStringLiteral("--%1 wants a number of seconds").arg(option.names().first()));
    return value;
}

CommandLine parseOptions(const QApplication &app)
{
    QCommandLineParser parser;
    const OptionSet options;
    options.declareIn(parser);
    const auto &[open, screenshot, quitAfter, probe, probeWarmup, probeIdle, widgetGallery, review, plot, png, from, to, size] = options;
    if (!parser.parse(app.arguments()))
        usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty())
        usageError(QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());

    rv::StartupOptions o;
    if (parser.isSet(open)) {
        o.openName = parser.value(open);
        o.openPage = rv::MyHomepage::pageNamed(o.openName);
        if (!o.openPage)
            usageError(QStringLiteral("--open: unknown page \"%1\"; pages are %2")
                           .arg(o.openName, rv::MyHomepage::pageNames().join(QStringLiteral(", "))));
    }
    o.screenshotPath = parser.value(screenshot);
    o.widgetGallery = parser.isSet(widgetGallery);
    if (parser.isSet(quitAfter))
        o.quitAfterMs = nonNegative(parser, quitAfter, "a number of milliseconds");
    if (parser.isSet(probe))
        o.probeSeconds = std::max(1, nonNegative(parser, probe, "a number of seconds"));
    if (parser.isSet(probeWarmup))
        o.probeWarmupSeconds = nonNegative(parser, probeWarmup, "a number of seconds");
    o.probeIdle = parser.isSet(probeIdle);

    CommandLine line{o, parser.value(review), std::nullopt};
    if (parser.isSet(plot)) {
        rv::PlotRequest request;
        request.file = parser.value(plot);
        request.png = parser.value(png);
        if (request.png.isEmpty())
            usageError(QStringLiteral("--plot wants --png OUT, the picture to write"));
        request.fromSeconds = seconds(parser, from);
        request.toSeconds = seconds(parser, to);
        if (request.fromSeconds && request.toSeconds && *request.fromSeconds >= *request.toSeconds)
            usageError(QStringLiteral("--from must come before --to"));
        if (parser.isSet(size)) {
            const std::optional<QSize> pixels = rv::parsePlotSize(parser.value(size));
            if (!pixels)
                usageError(QStringLiteral("--size wants WIDTHxHEIGHT in pixels, e.g. 1600x900"));
            request.size = *pixels;
        }
        line.plot = request;
    } else {
        for (const QCommandLineOption *only : {&png, &from, &to, &size}) {
            if (parser.isSet(*only))
                usageError(QStringLiteral("--%1 goes with --plot").arg(only->names().first()));
        }
    }
    return line;
}

// --plot draws without a window: it must work where there is no display at all (a build
// server, ssh), so the toolkit is told before it starts not to look for one. Its companion
// options count too, so a mistake with them is reported there as well.
bool asksForPlot(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        QByteArray arg(argv[i]);
        if (arg.startsWith("--"))
            arg.remove(0, 1);
        if (const qsizetype eq = arg.indexOf('='); eq >= 0)
            arg.truncate(eq);
        for (const char *name : {"-plot", "-png", "-from", "-to", "-size"}) {
            if (arg == name)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1)
        answerHelpOrVersion(argc, argv);
    if (asksForPlot(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    nameApplication();
    // Lets Wayland compositors and docks match the window to its installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.rotavisor.Rotavisor"));
    const CommandLine line = parseOptions(app);
    const rv::StartupOptions &options = line.startup;

    const rv::UiSetup setup = rv::setupApplication(app);
    if (line.plot) {
        rv::Preferences prefs(rv::Preferences::defaultFilePath());
        QTextStream out(stdout);
        QTextStream err(stderr);
        return rv::runPlot(*line.plot, setup.ui, prefs, out, err);
    }
    if (options.widgetGallery)
        return rv::runWidgetGallery(setup.ui, options.screenshotPath);
    rv::DesktopPlatformServices services;
    rv::DebugLogger::setPlatformServices(&services);
    rv::DebugLogger::i(setup.ui.toLocal(QStringLiteral("旋镜已启动")));
    rv::DebugLogger::i(setup.ui.toLocal(QStringLiteral("界面语言: ")) + setup.locale.name().replace(QLatin1Char('_'), QLatin1Char('-')));

    // The window is prepared and shown; then the home page's state creates the Motor, which
    // starts looking for a motor at once.
    rv::MainWindow window(setup.ui);
    window.placeOnScreen(rv::readRememberedFrame(rv::Preferences::defaultFilePath()));
    window.show();

    rv::WindowMotorUi motorUi(&window, *window.toast());
    auto *home = new rv::MyHomepage(rv::HomePageEnvironment{setup.ui, *window.toast(), services, &motorUi, QString(), nullptr});
    auto *area = new QVBoxLayout(window.homeArea());
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(home);

    // A recording dropped on the window, or named on the command line, opens on the review page.
    QObject::connect(&window, &rv::MainWindow::fileDropped, home, &rv::MyHomepage::openReview);
    if (!line.reviewPath.isEmpty())
        home->openReview(line.reviewPath);

    rv::StartupDirector director(window, *home, options);
    if (options.probeSeconds > 0)
        new rv::StartupProbe(window, *home, options.probeSeconds, options.probeWarmupSeconds, options.probeIdle);

    // A termination request closes the window as its close button does, so the page goes away
    // in order: a pending stop still reaches the motor, the recording and the link are closed.
    rv::QuitOnSignals quitOnSignals([&window](int signal) {
        rv::DebugLogger::i(signalName(signal) + QStringLiteral(" received: closing the window"));
        window.close();
        QCoreApplication::quit();
    });

    const int rc = app.exec();
    // Where the window was, for the next start (which fits it to whatever screen is there then).
    const QRect frame = window.isMaximized() || window.isFullScreen() ? window.normalGeometry() : window.geometry();
    home->state().prefs().setString(QLatin1String(rv::kWindowFrameKey), rv::windowFrameText(frame));
    rv::DebugLogger::i(QStringLiteral("Window closed: closing the motor link"));
    // The page (and with it the Motor) goes before the services and the motor UI it uses.
    delete home;
    rv::DebugLogger::i(QStringLiteral("Motor link closed"));
    rv::DebugLogger::setPlatformServices(nullptr);
    return rc != 0 ? rc : director.exitCode();
}

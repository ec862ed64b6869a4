// rotavisor-cli: the command-line front end on the same core as the window, for scripting and
// headless use.
#include "cli/cli_options.h"
#include "cli/cli_session.h"

#include "common/quit_on_signals.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rotavisor-cli"));
    // Ctrl-C leaves the event loop, so files are closed and the link let go of cleanly.
    rv::QuitOnSignals quitOnSignals;

    const auto parsed = rv::cli::parseCommandLine(QCoreApplication::arguments());
    if (parsed.versionShown) {
        std::printf("rotavisor-cli %s\n", ROTAVISOR_VERSION);
        return rv::cli::kExitOk;
    }
    if (parsed.helpShown) {
        std::fputs(qUtf8Printable(rv::cli::usageText()), stdout);
        return rv::cli::kExitOk;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "rotavisor-cli: %s\n\n%s", qUtf8Printable(parsed.error), qUtf8Printable(rv::cli::usageText()));
        return rv::cli::kExitUsage;
    }
    rv::cli::CliSession session(*parsed.options);
    const QString &command = parsed.options->command;
    for (const auto &entry : rv::cli::commandTable()) {
        if (command == QLatin1String(entry.name))
            return entry.run(session);
    }
    std::fprintf(stderr, "rotavisor-cli: unknown command \"%s\"\n\n%s", qUtf8Printable(command), qUtf8Printable(rv::cli::usageText()));
    return rv::cli::kExitUsage;
}

#pragma once

#include "cli/cli_options.h"
#include "common/localizations.h"

#include <QString>

#include <memory>
#include <vector>

namespace rv {
class MotorControlProtocol;
class Preferences;
} // namespace rv

namespace rv::cli {

// What every command shares: the options, the user's preferences (with --port / --bridge laid
// over them, never written), the debug log set up for -v, and output helpers.
class CliSession
{
public:
    explicit CliSession(const CliOptions &options);
    ~CliSession();

    const CliOptions &options() const { return m_options; }
    Preferences &prefs() { return *m_prefs; }
    UiContext uiContext() const { return m_ui; }

    // One line on stdout, flushed at once so scripts and pipes see it as it happens.
    static void printLine(const QString &line);
    static void printError(const QString &line);
    // After a link did not come up: says so for every plugged-in USB motor this user may not open.
    static void printUsbAccessProblems();
    // "2026-12-16T09:40:01.123", the time stamp of watch lines.
    static QString nowText();

private:
    CliOptions m_options;
    UiContext m_ui;
    std::unique_ptr<Preferences> m_prefs;
};

// "serial", "bridge" or "usb": which link the engine is using now ("" when none).
QString linkName(const MotorControlProtocol &engine);

// The commands, by the word that names them on the command line. Each returns the exit code.
struct CommandEntry
{
    const char *name;
    int (*run)(CliSession &session);
};
const std::vector<CommandEntry> &commandTable();

int runLinkCommand(CliSession &session);
int runStatusCommand(CliSession &session);
int runMonitorCommand(CliSession &session);
int runParamsCommand(CliSession &session);
int runStartCommand(CliSession &session);
int runStopCommand(CliSession &session);
int runAckCommand(CliSession &session);
int runZeroCommand(CliSession &session);
int runRunCommand(CliSession &session);
int runRecordCommand(CliSession &session);
int runFlashCommand(CliSession &session);
int runOdriveCommand(CliSession &session);
int runStatsCommand(CliSession &session);

} // namespace rv::cli

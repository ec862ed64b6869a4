#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace rv::cli {

// Exit codes every command uses, so scripts can tell failures apart.
enum ExitCode {
    kExitOk = 0,
    kExitDiffer = 1, // params diff: the motor and the file differ
    kExitUsage = 2,
    kExitNoLink = 3,
    kExitMotorError = 4,
    kExitFileError = 5,
    kExitNotRestarted = 6, // flash: the image is written, but the board did not restart
};

struct CliOptions
{
    QString command;         // "link", "status", ...
    QStringList arguments;   // what follows the command
    std::optional<QString> bridge;
    std::optional<QString> port;
    double timeoutSeconds = 10.0;
    bool json = false;
    bool verbose = false;
    // Command-specific options; each command checks the ones it accepts.
    std::optional<double> watchSeconds;
    std::optional<double> seconds;
    std::optional<int> durationMs;
    bool verify = false; // flash: read the image back before restarting the board
    bool restoreParams = false; // flash: write back parameters the update changed
    bool rom = false;            // flash: the board waits in the chip's own ROM bootloader
    std::optional<int> baud;     // flash --rom: the rate for the ROM bootloader
    std::optional<QString> only; // params apply: the parameter keys to write, "KEY,KEY"
};

struct ParseResult
{
    std::optional<CliOptions> options;
    QString error;        // usage error text when options is empty
    bool helpShown = false;
    bool versionShown = false;
};

ParseResult parseCommandLine(const QStringList &arguments);
QString usageText();

} // namespace rv::cli

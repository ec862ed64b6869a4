// flash: update the driver's firmware from an Intel HEX file through its serial bootloader.
#include "cli/flash_json.h"
#include "cli/motor_session.h"
#include "cli/params_file_commands.h"

#include "common/documents.h"
#include "live/firmware_after_update.h"
#include "motor/motor.h"
#include "motor/parameter_safeguard.h"
#include "protocol/motor_control_protocol.h"

#include <QDateTime>

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace rv::cli {

namespace {

// "update finished: 42.17%" as the model reports progress.
std::optional<double> progressOf(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("([0-9]+(?:\\.[0-9]+)?)%"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toDouble();
}

// " 12.3 KiB/s, 5 s left" while the image moves; "" before the speed is known.
std::string speedText(const FirmwareProgress &p)
{
    if (p.bytesPerSecond <= 0)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "  %.1f KiB/s, %.0f s left", p.bytesPerSecond / 1024.0,
                  std::max(0.0, p.secondsLeft));
    return text;
}

void drawProgress(double percent, bool terminal, const std::string &speed)
{
    if (!terminal) {
        std::fprintf(stdout, "progress %.2f%%\n", percent);
    } else {
        const int width = 40;
        const int filled = std::clamp(static_cast<int>(percent / 100.0 * width + 0.5), 0, width);
        std::fprintf(stdout, "\r[%s%s] %6.2f%%%s   ", std::string(filled, '#').c_str(),
                     std::string(width - filled, ' ').c_str(), percent, speed.c_str());
    }
    std::fflush(stdout);
}

// The board runs again: its firmware version against the one before, and its parameters against
// the file saved before the update, written back with --restore-params.
int checkAfterUpdate(CliSession &cli, MotorSession &s, FirmwareAfterUpdate &after, bool json)
{
    const UiContext english(false);
    // With --json stdout carries JSON lines only: these texts go to stderr then.
    auto say = [json](const QString &text) { json ? CliSession::printError(text) : CliSession::printLine(text); };
    const double timeout = std::max(10.0, cli.options().timeoutSeconds);
    s.waitFor([&] { return after.version() != FirmwareAfterUpdate::Version::Waiting; }, timeout);
    CliSession::printError(firmware_text::versionLine(after, english));
    if (after.parameters() == FirmwareAfterUpdate::Parameters::NotSaved)
        return kExitOk;
    if (!s.waitFor([&] { return after.parameters() != FirmwareAfterUpdate::Parameters::Waiting; }, timeout)) {
        CliSession::printError(QStringLiteral("the motor did not give its parameters back; compare by hand with: params diff ")
                               + after.savedFile());
        return kExitOk;
    }
    if (after.parameters() == FirmwareAfterUpdate::Parameters::Same) {
        say(QStringLiteral("parameters: no differences from ") + after.savedFile());
        return kExitOk;
    }
    if (after.parameters() == FirmwareAfterUpdate::Parameters::Unreadable) {
        CliSession::printError(firmware_text::parametersLine(after, english));
        return kExitOk;
    }
    say(QStringLiteral("parameters differing from ") + after.savedFile()
        + QStringLiteral(" (id, name, motor now, before the update):"));
    printDifferenceRows(after.differences(), json);
    if (!cli.options().restoreParams) {
        CliSession::printError(QStringLiteral("not restored; to write them back: params apply ") + after.savedFile());
        return kExitOk;
    }
    const ParameterRestore &restore = after.restoreRun();
    if (!after.restore()) {
        CliSession::printError(QStringLiteral("nothing could be written"));
        return kExitMotorError;
    }
    if (!s.waitFor([&] { return !after.restoring(); }, timeout) || restore.stage() != ParameterRestore::Stage::Done) {
        CliSession::printError(firmware_text::restoreLine(after, english));
        return kExitMotorError;
    }
    return printRestored(restore, json) ? kExitOk : kExitMotorError;
}

// A board in the chip's ROM bootloader answers no motor link; it measures its baud rate from
// the first byte it gets, which must be our sync byte: the link stays quiet (no BEACON, no PING)
// from the start, and only the serial port's opening is awaited.
int prepareRomFlash(MotorSession &s, FirmwareUpdateOptions &options)
{
    s.motor().mcp().setUpdating(true);
    options.romBootloader = true;
    options.romBaud = s.cli().options().baud.value_or(options.romBaud);
    const MotorControlProtocol &engine = s.motor().mcp();
    if (s.waitFor([&] { return engine.serialConnected(); }, 5))
        return kExitOk;
    CliSession::printError(engine.socketConnected() ? kRomSerialOnlyText
                                                    : QStringLiteral("no serial port to reach the ROM bootloader on (--port NAME)"));
    return kExitNoLink;
}

int flashImage(CliSession &cli, FlashJsonLines &json)
{
    const QStringList &args = cli.options().arguments;
    if (args.size() != 1 || (cli.options().baud && !cli.options().rom)) {
        CliSession::printError(
            QStringLiteral("flash FILE.hex [--verify] [--restore-params] | flash --rom FILE.hex [--baud N] [--verify]"));
        return kExitUsage;
    }
    const QFileInfo file(args.first());
    if (!file.isFile() || !file.isReadable()) {
        CliSession::printError(QStringLiteral("cannot read ") + args.first());
        return kExitFileError;
    }
    MotorSession s(cli);
    FirmwareUpdateOptions options;
    options.verify = cli.options().verify;
    if (cli.options().rom) {
        if (const int rc = prepareRomFlash(s, options); rc != kExitOk)
            return rc;
    } else if (!s.waitFor([&] { return s.motor().isConnected(); })) {
        if (s.interrupted())
            return kExitNoLink;
        // A board left in its bootloader by a failed update answers no motor link, but its
        // bootloader may well answer on the same port or bridge: try that before giving up.
        CliSession::printError(QStringLiteral("no motor link within %1 s: trying the bootloader directly")
                                   .arg(cli.options().timeoutSeconds));
        options.boardInBootloader = true;
        // The port or bridge itself must be open; a bootloader's NACKs to our link checks may
        // have closed it for a moment.
        const MotorControlProtocol &engine = s.motor().mcp();
        const bool portChosen = cli.options().port.has_value();
        if (!s.waitFor([&] { return engine.serialConnected() || (!portChosen && engine.socketConnected()); }, 5)) {
            CliSession::printError(QStringLiteral("no serial port or bridge to reach the bootloader on"));
            return kExitNoLink;
        }
    }

    // The motor's parameters as read on this link, kept before the board is touched: the only
    // way back should the new firmware lose them. A board in a bootloader has none to give.
    std::optional<SavedParameters> saved;
    std::optional<QString> oldVersion;
    if (!options.boardInBootloader && !options.romBootloader) {
        if (const int rc = s.waitForParameters(); rc != kExitOk)
            return rc;
        saved = saveMotorParametersBeforeUpdate(s.motor(), documentsPath(), QDateTime::currentDateTime());
        if (!saved->ok()) {
            CliSession::printError(saved->text() + QStringLiteral(": the update did not start"));
            return kExitFileError;
        }
        CliSession::printError(saved->text());
        // The version before, for "old → new" afterwards; it comes with the parameters' read.
        const bool identified = s.waitFor([&] { return s.motor().identificationReadOnThisLink(); }, 3);
        if (const QString *version = s.motor().manufacture().get(33); identified && version)
            oldVersion = *version;
    }

    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    double lastShown = -1;
    std::string speed;
    s.ui().setShortToastHandler([&](const QString &text) {
        if (json.enabled())
            return; // the observer's JSON lines instead
        const auto percent = progressOf(text);
        if (!percent || (!terminal && *percent - lastShown < 10.0 && *percent < 100.0))
            return; // plain output: a line every 10 %
        lastShown = *percent;
        drawProgress(*percent, terminal, speed);
    });
    std::optional<FirmwareStep> result;
    std::unique_ptr<FirmwareAfterUpdate> after;
    const auto before = s.ui().toasts().size();
    s.motor().updateFirmware(
        file.absoluteFilePath(),
        [&](const FirmwareProgress &p) {
            speed = terminal ? speedText(p) : std::string();
            json.progress(p);
            // From the end report on, the Motor's next reads are the new firmware's.
            if (p.step == FirmwareStep::Succeeded && !after)
                after = std::make_unique<FirmwareAfterUpdate>(s.motor(), oldVersion, saved ? saved->path : QString());
        },
        options);
    s.waitFor([&] {
        const auto &toasts = s.ui().toasts();
        for (auto i = before; i < toasts.size(); ++i) {
            if (toasts[i].text == QLatin1String("update success"))
                result = FirmwareStep::Succeeded;
            else if (toasts[i].text == kNotRestartedText)
                result = FirmwareStep::WrittenNotRestarted;
            else if (toasts[i].text == QLatin1String("update failed"))
                result = FirmwareStep::Failed;
        }
        return result.has_value();
    }, 3600);
    if (terminal && lastShown >= 0)
        std::fprintf(stdout, "\n");
    json.ended(result.value_or(FirmwareStep::Failed));
    // The image is in flash: what the board needs is a power cycle, not another update.
    if (result == FirmwareStep::WrittenNotRestarted)
        return kExitNotRestarted;
    if (result != FirmwareStep::Succeeded)
        return kExitMotorError;
    return after ? checkAfterUpdate(cli, s, *after, json.enabled()) : kExitOk;
}

} // namespace

int runFlashCommand(CliSession &cli)
{
    // With --json the end line is the last line, however the run ended.
    FlashJsonLines json(cli.options().json);
    const int exitCode = flashImage(cli, json);
    json.end(exitCode);
    return exitCode;
}

} // namespace rv::cli

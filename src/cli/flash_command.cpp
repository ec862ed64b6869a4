// flash: update the driver's firmware from an Intel HEX file through its serial bootloader.
#include "cli/flash_json.h"
#include "cli/motor_session.h"

#include "motor/motor.h"
#include "protocol/motor_control_protocol.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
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

int flashImage(CliSession &cli, FlashJsonLines &json)
{
    const QStringList &args = cli.options().arguments;
    if (args.size() != 1) {
        CliSession::printError(QStringLiteral("flash FILE.hex [--verify]"));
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
    if (!s.waitFor([&] { return s.motor().isConnected(); })) {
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
    const auto before = s.ui().toasts().size();
    s.motor().updateFirmware(
        file.absoluteFilePath(),
        [&](const FirmwareProgress &p) {
            speed = terminal ? speedText(p) : std::string();
            json.progress(p);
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
    if (result == FirmwareStep::Succeeded)
        return kExitOk;
    // The image is in flash: what the board needs is a power cycle, not another update.
    if (result == FirmwareStep::WrittenNotRestarted)
        return kExitNotRestarted;
    return kExitMotorError;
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

// flash: update the driver's firmware from an Intel HEX file through its serial bootloader.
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

} // namespace

namespace {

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

} // namespace

int runFlashCommand(CliSession &cli)
{
    const QStringList &args = cli.options().arguments;
    if (args.size() != 1 || (cli.options().baud && !cli.options().rom)) {
        CliSession::printError(QStringLiteral("flash FILE.hex [--verify] | flash --rom FILE.hex [--baud N] [--verify]"));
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

    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    double lastShown = -1;
    std::string speed;
    s.ui().setShortToastHandler([&](const QString &text) {
        const auto percent = progressOf(text);
        if (!percent || (!terminal && *percent - lastShown < 10.0 && *percent < 100.0))
            return; // plain output: a line every 10 %
        lastShown = *percent;
        drawProgress(*percent, terminal, speed);
    });
    std::optional<bool> result;
    bool notRestarted = false;
    const auto before = s.ui().toasts().size();
    s.motor().updateFirmware(
        file.absoluteFilePath(), [&](const FirmwareProgress &p) { speed = terminal ? speedText(p) : std::string(); },
        options);
    s.waitFor([&] {
        const auto &toasts = s.ui().toasts();
        for (auto i = before; i < toasts.size(); ++i) {
            if (toasts[i].text == QLatin1String("update success"))
                result = true;
            else if (toasts[i].text == QLatin1String("update failed") || toasts[i].text == kNotRestartedText)
                result = false;
            notRestarted = notRestarted || toasts[i].text == kNotRestartedText;
        }
        return result.has_value();
    }, 3600);
    if (terminal && lastShown >= 0)
        std::fprintf(stdout, "\n");
    return result.value_or(false) ? kExitOk : notRestarted ? kExitNotRestarted : kExitMotorError;
}

} // namespace rv::cli

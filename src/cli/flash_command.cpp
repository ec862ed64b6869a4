// flash: update the driver's firmware from an Intel HEX file through its serial bootloader.
#include "cli/motor_session.h"

#include "motor/motor.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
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

void drawProgress(double percent, bool terminal)
{
    if (!terminal) {
        std::fprintf(stdout, "progress %.2f%%\n", percent);
    } else {
        const int width = 40;
        const int filled = std::clamp(static_cast<int>(percent / 100.0 * width + 0.5), 0, width);
        std::fprintf(stdout, "\r[%s%s] %6.2f%%", std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(), percent);
    }
    std::fflush(stdout);
}

} // namespace

int runFlashCommand(CliSession &cli)
{
    const QStringList &args = cli.options().arguments;
    if (args.size() != 1) {
        CliSession::printError(QStringLiteral("flash FILE.hex"));
        return kExitUsage;
    }
    const QFileInfo file(args.first());
    if (!file.isFile() || !file.isReadable()) {
        CliSession::printError(QStringLiteral("cannot read ") + args.first());
        return kExitFileError;
    }
    MotorSession s(cli);
    if (const int rc = s.waitForLink(); rc != kExitOk)
        return rc;

    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    double lastShown = -1;
    s.ui().setShortToastHandler([&](const QString &text) {
        const auto percent = progressOf(text);
        if (!percent || (!terminal && *percent - lastShown < 10.0 && *percent < 100.0))
            return; // plain output: a line every 10 %
        lastShown = *percent;
        drawProgress(*percent, terminal);
    });
    std::optional<bool> result;
    const auto before = s.ui().toasts().size();
    s.motor().updateFirmware(file.absoluteFilePath());
    s.waitFor([&] {
        const auto &toasts = s.ui().toasts();
        for (auto i = before; i < toasts.size(); ++i) {
            if (toasts[i].text == QLatin1String("update success"))
                result = true;
            else if (toasts[i].text == QLatin1String("update failed"))
                result = false;
        }
        return result.has_value();
    }, 3600);
    if (terminal && lastShown >= 0)
        std::fprintf(stdout, "\n");
    return result.value_or(false) ? kExitOk : kExitMotorError;
}

} // namespace rv::cli

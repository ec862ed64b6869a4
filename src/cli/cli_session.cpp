/*
 * Sets up what every command shares and provides its output helpers. The constructor lays --port
 * and --bridge over the loaded preferences as overrides, and for -v raises the debug log to Debug
 * with echo. printLine and printError flush after each line. linkName and printUsbAccessProblems
 * report on the motor link.
 */
#include "cli/cli_session.h"

#include "odrive/odrive.h"
#include "odrive/usb_access.h"

#include "common/preferences.h"
#include "logging/debuglogger.h"
#include "protocol/motor_control_protocol.h"

#include <QDateTime>

#include <cstdio>

namespace rv::cli {

CliSession::CliSession(const CliOptions &options)
    : m_options(options)
    , m_ui(DwLocalizations::fromSystem())
    , m_prefs(std::make_unique<Preferences>(Preferences::defaultFilePath()))
{
    // Set through setOverride rather than as saved values, so the options hold only for this run.
    if (options.port)
        m_prefs->setOverride(QStringLiteral("selectedSerialDevice"), *options.port);
    if (options.bridge)
        m_prefs->setOverride(QStringLiteral("bridgeAddress"), *options.bridge);
    if (options.verbose) {
        DebugLogger::resetLevel(LogLevel::Debug);
        DebugLogger::setEcho(true);
    }
}

CliSession::~CliSession() = default;

void CliSession::printLine(const QString &line)
{
    std::fprintf(stdout, "%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

void CliSession::printError(const QString &line)
{
    std::fprintf(stderr, "rotavisor-cli: %s\n", qUtf8Printable(line));
    std::fflush(stderr);
}

QString CliSession::nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// USB mode is checked first, then serial, then the bridge socket; an empty string means no link is
// up.
QString linkName(const MotorControlProtocol &engine)
{
    if (engine.usbMode())
        return QStringLiteral("usb");
    if (engine.serialConnected())
        return QStringLiteral("serial");
    if (engine.socketConnected())
        return QStringLiteral("bridge");
    return QString();
}

void CliSession::printUsbAccessProblems()
{
    // Prints one error line per USB device node this user cannot open, and nothing when every node
    // is accessible.
    for (const QString &node : inaccessibleUsbDevices(ODrive::kVendorId, ODrive::kProductId))
        printError(usbAccessDeniedText(node));
}

} // namespace rv::cli

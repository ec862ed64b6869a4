// `link`: wait for the motor link and say which way it came up; with --watch, stay and report
// every link event until the time is up.
#include "cli/cli_session.h"

#include "common/clock.h"
#include "common/preferences.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_port_driver.h"
#include "transport/serial_transport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace rv::cli {

namespace {

// Builds one event line. With --json it is a compact object whose link and time keys appear only
// when given. Otherwise it is text such as "connected via X", prefixed with the time when asked.
QString eventLine(const CliSession &session, const QString &event, const QString &link, bool withTime)
{
    if (session.options().json) {
        QJsonObject o{{QStringLiteral("event"), event}};
        if (!link.isEmpty())
            o.insert(QStringLiteral("link"), link);
        if (withTime)
            o.insert(QStringLiteral("time"), CliSession::nowText());
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    QString text = link.isEmpty() ? event : event + QStringLiteral(" via ") + link;
    return withTime ? CliSession::nowText() + QLatin1Char(' ') + text : text;
}

} // namespace

int runLinkCommand(CliSession &session)
{
    const CliOptions &o = session.options();
    if (!o.arguments.isEmpty()) {
        CliSession::printError(QStringLiteral("link takes no arguments"));
        return kExitUsage;
    }
    // Watch mode is chosen by whether --watch was given at all, not by its value.
    const bool watch = o.watchSeconds.has_value();
    MotorControlProtocol engine(session.uiContext(), session.prefs(), Clock::system(), createSystemSerialPortDriver());

    // Stays no-link unless the connect callback or the watch timer sets it.
    int exitCode = kExitNoLink;
    bool everConnected = false;
    engine.serialTransport().setAccessDeniedHandler([](const QString &message) { CliSession::printError(message); });
    // The first callback fires on connecting and the second on losing the link. The rest are left
    // empty. Without --watch, the first connection ends the run with success.
    engine.setCallbacks(
        [&] {
            everConnected = true;
            CliSession::printLine(eventLine(session, QStringLiteral("connected"), linkName(engine), watch));
            if (!watch) {
                exitCode = kExitOk;
                QCoreApplication::quit();
            }
        },
        [&] {
            // A loss is reported only while watching, and only after a connection, so a link that
            // never came up reports nothing.
            if (watch && everConnected)
                CliSession::printLine(eventLine(session, QStringLiteral("lost"), QString(), true));
        },
        {}, {}, {}, {});

    // The timer runs for the watch duration or the link timeout. For example, 2.5 s becomes 2500
    // ms.
    const double seconds = watch ? *o.watchSeconds : o.timeoutSeconds;
    // The callbacks capture locals by reference. That holds because they run only inside exec()
    // below, while this function's frame is still alive.
    QTimer::singleShot(static_cast<int>(seconds * 1000.0), [&] {
        if (watch) {
            // A watch counts as success if the link came up at any point, even if it was later
            // lost.
            exitCode = everConnected ? kExitOk : kExitNoLink;
        } else {
            CliSession::printError(QStringLiteral("no link within %1 s").arg(seconds));
            CliSession::printUsbAccessProblems();
        }
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return exitCode;
}

} // namespace rv::cli

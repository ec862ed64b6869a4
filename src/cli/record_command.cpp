// record: configure the motor's data log and write its samples into a new CSV file.
#include "cli/motor_session.h"

#include "common/preferences.h"
#include "logging/datalog_codec.h"
#include "logging/datalogger.h"
#include "motor/motor.h"
#include "protocol/motor_control_protocol.h"

namespace rv::cli {

int runRecordCommand(CliSession &cli)
{
    if (!cli.options().arguments.isEmpty() || !cli.options().seconds) {
        CliSession::printError(QStringLiteral("record --seconds N"));
        return kExitUsage;
    }
    MotorSession s(cli);
    if (const int rc = s.waitForParameters(); rc != kExitOk)
        return rc;
    Motor &motor = s.motor();
    if (motor.mcp().usbMode()) {
        CliSession::printError(QStringLiteral("the motor streams its data log only over a serial port or the bridge"));
        return kExitMotorError;
    }

    ConsolePlatformServices platform;
    DataLogger logger(platform, &cli.prefs());
    const QList<int> config = fixedDataLogConfig();
    if (!logger.create(DataLogger::headerLine(config))) {
        CliSession::printError(QStringLiteral("cannot create a data-log file under ") + logger.appDocDir());
        return kExitFileError;
    }
    qint64 rows = 0;
    motor.setCallbacks({}, {}, {}, [&](const DataLogSamples &samples) {
        logger.log(samples);
        rows += static_cast<qint64>(samples.size());
    });
    motor.configDataLog(config);
    s.stayFor(*cli.options().seconds);
    // The motor goes on streaming after we leave: its data-log configuration has no "off" (an
    // empty signal list is not sent at all), and the next program to connect sends its own
    // configuration, which replaces this one. Until then the packets reach a port nobody reads.

    CliSession::printLine(logger.logPath());
    CliSession::printLine(QStringLiteral("%1 rows").arg(rows));
    return rows > 0 ? kExitOk : kExitMotorError;
}

} // namespace rv::cli

// Commands that drive the motor: start, stop, ack, zero, run.
#include "cli/motor_session.h"

#include "motor/motor.h"

#include <numbers>

namespace rv::cli {

namespace {

// The home page's default ramp durations.
constexpr int kSpeedRampMs = 100;
constexpr int kTorqueRampMs = 100;
constexpr int kPositionRampMs = 500;

// Sends one command through the model and waits for the motor's answer to it.
int command(CliSession &cli, const QString &call, const std::function<void(Motor &)> &action)
{
    if (!cli.options().arguments.isEmpty() && !call.startsWith(QLatin1String("exec"))) {
        CliSession::printError(QStringLiteral("this command takes no arguments"));
        return kExitUsage;
    }
    MotorSession s(cli);
    if (const int rc = s.waitForParameters(); rc != kExitOk)
        return rc;
    std::optional<std::optional<int>> outcome;
    s.motor().setCommandObserver([&](const QString &name, std::optional<int> status) {
        if (name == call)
            outcome = status;
    });
    action(s.motor());
    if (!s.waitFor([&] { return outcome.has_value(); }, std::max(5.0, cli.options().timeoutSeconds)))
        return s.interrupted() ? kExitOk : kExitMotorError;
    if (!outcome->has_value()) {
        CliSession::printError(call + QStringLiteral(": no answer from the motor"));
        return kExitMotorError;
    }
    if (**outcome != 0)
        return kExitMotorError;
    CliSession::printLine(QStringLiteral("ok"));
    return kExitOk;
}

} // namespace

int runStartCommand(CliSession &cli)
{
    return command(cli, QStringLiteral("startMotor"), [](Motor &m) { m.startMotor(); });
}

int runStopCommand(CliSession &cli)
{
    return command(cli, QStringLiteral("stopMotor"), [](Motor &m) { m.stopMotor(); });
}

int runAckCommand(CliSession &cli)
{
    return command(cli, QStringLiteral("ackFaultOver"), [](Motor &m) { m.ackFaultOver(); });
}

int runZeroCommand(CliSession &cli)
{
    return command(cli, QStringLiteral("setZero"), [](Motor &m) { m.setZero(); });
}

int runRunCommand(CliSession &cli)
{
    const QStringList &args = cli.options().arguments;
    bool ok = false;
    const double value = args.value(1).toDouble(&ok);
    const QString kind = args.value(0);
    if (args.size() != 2 || !ok
        || (kind != QLatin1String("speed") && kind != QLatin1String("torque") && kind != QLatin1String("position"))) {
        CliSession::printError(QStringLiteral("run speed RPM | torque NM | position DEG [--ms N]"));
        return kExitUsage;
    }
    const auto ms = cli.options().durationMs;
    const QString call = kind == QLatin1String("speed")    ? QStringLiteral("execSpeedRamp")
                       : kind == QLatin1String("torque") ? QStringLiteral("execTorqueRamp")
                                                         : QStringLiteral("execPositionRamp");
    return command(cli, call, [&](Motor &m) {
        // As the home page does when a gauge sets a target: a USB driver is first put in the
        // matching control and input mode (speed 2/1, torque 1/1, position 3/3). Over the other
        // links these calls do nothing; the USB requests keep their order, so the mode is set
        // before the target arrives.
        if (kind == QLatin1String("speed")) {
            m.setControlMode(2);
            m.setInputMode(1);
            m.execSpeedRamp(value, ms.value_or(kSpeedRampMs));
        } else if (kind == QLatin1String("torque")) {
            m.setControlMode(1);
            m.setInputMode(1);
            m.execTorqueRamp(value, ms.value_or(kTorqueRampMs));
        } else {
            m.setControlMode(3);
            m.setInputMode(3);
            m.execPositionRamp(value * std::numbers::pi / 180.0, ms.value_or(kPositionRampMs));
        }
    });
}

} // namespace rv::cli

// Commands that drive the motor: start, stop, ack, zero, run.
#include "cli/motor_session.h"

#include "motor/motor.h"
#include "motor/motor_errors.h"
#include "protocol/motor_control_protocol.h"
#include "protocol/usb_session.h"
#include "transport/usb_worker.h"

#include <memory>
#include <numbers>

namespace rv::cli {

namespace {

// The home page's default ramp durations.
constexpr int kSpeedRampMs = 100;
constexpr int kTorqueRampMs = 100;
constexpr int kPositionRampMs = 500;

// Over USB the zero has no answer: the USB thread reads the position and writes it as the
// offset, and reports error 1 only if that failed. Success is the end of its work without it.
int zeroOverUsb(MotorSession &s)
{
    const QString failed = s.cli().uiContext().toLocal(motorErrorKey(1));
    const std::size_t toastsBefore = s.ui().toasts().size();
    s.motor().setZero();
    // Completions arrive in job order: once this marker's has run, the zero's has too.
    auto done = std::make_shared<bool>(false);
    s.motor().mcp().usbSession().worker().post(
        [done](UsbTransport &) { return UsbWorker::Completion([done] { *done = true; }); });
    if (!s.waitFor([&] { return *done; }))
        return s.interrupted() ? kExitOk : kExitMotorError;
    const auto &toasts = s.ui().toasts();
    for (std::size_t i = toastsBefore; i < toasts.size(); ++i) {
        if (toasts[i].kind == MotorToastKind::Warning && toasts[i].text.startsWith(failed)) {
            CliSession::printError(QStringLiteral("setZero: the USB device did not take the zero"));
            return kExitMotorError;
        }
    }
    CliSession::printLine(QStringLiteral("ok"));
    return kExitOk;
}

// Sends one command through the model and waits for the motor's answer to it. With
// `needsRuntime` the command waits first for a runtime record: a position target is aimed at the
// revolution the motor is in, which only the record tells.
int command(CliSession &cli, const QString &call, const std::function<void(Motor &)> &action,
            bool needsRuntime = false)
{
    if (!cli.options().arguments.isEmpty() && !call.startsWith(QLatin1String("exec"))) {
        CliSession::printError(QStringLiteral("this command takes no arguments"));
        return kExitUsage;
    }
    MotorSession s(cli);
    if (const int rc = s.waitForParameters(); rc != kExitOk)
        return rc;
    if (needsRuntime) {
        int records = 0;
        s.motor().setCallbacks({}, {}, [&records] { ++records; }, {});
        const bool got = s.waitFor([&] { return records > 0; });
        s.motor().setCallbacks({}, {}, {}, {});
        if (!got) {
            if (s.interrupted())
                return kExitOk;
            CliSession::printError(QStringLiteral("no runtime record from the motor"));
            return kExitMotorError;
        }
    }
    if (call == QLatin1String("setZero") && s.motor().mcp().usbMode())
        return zeroOverUsb(s);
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
    }, kind == QLatin1String("position"));
}

} // namespace rv::cli

// Commands that read the motor: status, monitor, params.
#include "cli/motor_session.h"
#include "cli/motor_text.h"
#include "cli/params_file_commands.h"

#include "common/documents.h"
#include "common/preferences.h"
#include "motor/motor.h"
#include "motor/parameter_catalogue.h"
#include "motor/parameter_file.h"
#include "protocol/motor_control_protocol.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <limits>

namespace rv::cli {

namespace {

QString json(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Waits for a runtime record read after the call (the model polls every 100 ms once ready).
bool waitForRuntime(MotorSession &s, int &records)
{
    // Counts only records that arrive after this call, so a record received earlier is not
    // mistaken for a fresh one.
    const int before = records;
    return s.waitFor([&] { return records > before; });
}

int runtimeCallbacks(MotorSession &s, int &records)
{
    // The counter is captured by reference, so it must outlive every runtime record the motor
    // reports.
    s.motor().setCallbacks({}, {}, [&records] { ++records; }, {});
    return 0;
}

} // namespace

int runStatusCommand(CliSession &cli)
{
    if (!cli.options().arguments.isEmpty()) {
        CliSession::printError(QStringLiteral("status takes no arguments"));
        return kExitUsage;
    }
    MotorSession s(cli);
    int records = 0;
    // Status needs the link, the parameters and then a runtime record read after them, in that
    // order.
    if (const int rc = s.waitForParameters(); rc != kExitOk)
        return rc;
    runtimeCallbacks(s, records);
    if (!waitForRuntime(s, records)) {
        CliSession::printError(QStringLiteral("no runtime record from the motor"));
        // An interrupted wait (Ctrl-C) ends quietly with success. A timeout counts as a motor
        // error.
        return s.interrupted() ? kExitOk : kExitMotorError;
    }
    Motor &m = s.motor();
    const QString link = linkName(m.mcp());
    if (cli.options().json) {
        QJsonObject manufacture;
        for (const auto &[key, text] : m.manufacture())
            manufacture.insert(QString::number(key), text);
        CliSession::printLine(json(QJsonObject{{QStringLiteral("link"), link},
                                               {QStringLiteral("manufacture"), manufacture},
                                               {QStringLiteral("parameters"), parametersJson(m)},
                                               {QStringLiteral("runtime"), runtimeRecordJson(m)}}));
        return kExitOk;
    }
    CliSession::printLine(QStringLiteral("link:       ") + link);
    for (const auto &[key, text] : m.manufacture())
        CliSession::printLine(QStringLiteral("ident %1:  %2").arg(key, 3).arg(text));
    CliSession::printLine(QStringLiteral("parameters: %1 read").arg(m.parameters().size()));
    CliSession::printLine(QStringLiteral("runtime:    ") + runtimeLine(summaryOf(m), cli.uiContext()));
    return kExitOk;
}

int runMonitorCommand(CliSession &cli)
{
    if (!cli.options().arguments.isEmpty()) {
        CliSession::printError(QStringLiteral("monitor takes no arguments"));
        return kExitUsage;
    }
    MotorSession s(cli);
    if (const int rc = s.waitForParameters(); rc != kExitOk)
        return rc;
    // The third callback runs once per runtime record, so each record prints one line, JSON or
    // text.
    s.motor().setCallbacks({}, {}, [&] {
        const RuntimeSummary summary = summaryOf(s.motor());
        if (cli.options().json) {
            QJsonObject o = runtimeJson(summary, cli.uiContext());
            o.insert(QStringLiteral("time"), CliSession::nowText());
            CliSession::printLine(json(o));
        } else {
            CliSession::printLine(CliSession::nowText() + QLatin1Char(' ') + runtimeLine(summary, cli.uiContext()));
        }
    }, {});
    // Until interrupted, or for --seconds.
    const double seconds = cli.options().seconds.value_or(1e9);
    // Runs until the time is up or Ctrl-C; either way the command succeeds.
    s.stayFor(seconds);
    return kExitOk;
}

namespace {

int paramsGet(CliSession &cli)
{
    MotorSession s(cli);
    if (const int rc = s.waitForParameters(); rc != kExitOk)
        return rc;
    if (cli.options().json) {
        CliSession::printLine(json(parametersJson(s.motor())));
        return kExitOk;
    }
    // Only what the link read: over serial/bridge an id of 256 and above is asked as its low
    // byte, and what comes back is another parameter's value.
    const ParameterSet &set = s.motor().parameters();
    for (int id : readParameterIds(set, s.motor().mcp().usbMode())) {
        const ParameterInfo *info = findParameter(id);
        // The id is right-aligned in 3 columns and the name left-aligned in 32. A negative width
        // pads on the right, and an unknown id gets an empty name.
        CliSession::printLine(QStringLiteral("%1 %2 %3")
                                  .arg(id, 3)
                                  .arg(info ? QString::fromLatin1(info->name) : QString(), -32)
                                  .arg(set.at(id).toText()));
    }
    return kExitOk;
}

struct Assignment
{
    int id;
    Number value;
};

// The value as the motor's 32-bit integer parameters hold it: whole (5 or 5.0) and in range.
std::optional<std::int32_t> int32Value(const Number &value)
{
    // Whole values are checked against the 32-bit range. For example, 5 and 5.0 give 5. 5.5 fails
    // because trunc gives 5, 3e9 fails because it is above the maximum, and NaN or infinity fail
    // the finiteness check.
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    if (value.isInteger()) {
        const std::int64_t v = value.toInt();
        if (v < lo || v > hi)
            return std::nullopt;
        return static_cast<std::int32_t>(v);
    }
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < lo || d > hi)
        return std::nullopt;
    return static_cast<std::int32_t>(d);
}

std::optional<std::vector<Assignment>> parseAssignments(const QStringList &texts)
{
    std::vector<Assignment> out;
    for (const QString &text : texts) {
        // eq > 0 demands a non-empty id, so "=5" and "12" without "=" both end with ok false. An
        // unknown id or an unparsable value also fails. The first bad text stops the whole list.
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        bool ok = false;
        const int id = eq > 0 ? text.left(eq).toInt(&ok) : -1;
        const auto value = eq > 0 ? Number::parse(text.mid(eq + 1)) : std::nullopt;
        if (!ok || !findParameter(id) || !value) {
            CliSession::printError(QStringLiteral("not a parameter assignment ID=VALUE: ") + text);
            return std::nullopt;
        }
        // The motor keeps ids below 128 as signed 32-bit integers and the rest as reals. A value
        // that is not a whole number in that range is refused rather than cut or wrapped.
        if (id < 128) {
            const auto whole = int32Value(*value);
            if (!whole) {
                CliSession::printError(QStringLiteral("%1 (id %2) takes a whole number from %3 to %4, not %5")
                                           .arg(QString::fromLatin1(findParameter(id)->name))
                                           .arg(id)
                                           .arg(std::numeric_limits<std::int32_t>::min())
                                           .arg(std::numeric_limits<std::int32_t>::max())
                                           .arg(text.mid(eq + 1)));
                return std::nullopt;
            }
            out.push_back({id, Number::integer(*whole)});
        } else {
            // Ids from 128 up are stored as reals even when written as whole numbers.
            out.push_back({id, Number::real(value->toDouble())});
        }
    }
    return out;
}

// Runs `action` and waits for the model to report how it ended through its command observer.
int runAndWaitForOutcome(MotorSession &s, const QString &call, const std::function<void()> &action)
{
    // The outer optional means a report arrived for this call. The inner one empty means the motor
    // gave no status.
    std::optional<std::optional<int>> outcome;
    s.motor().setCommandObserver([&](const QString &name, std::optional<int> status) {
        // Reports for other calls are ignored, so only this request's outcome ends the wait.
        if (name == call)
            outcome = status;
    });
    action();
    // A reply or a time-out arrives within about 4 s of the request.
    if (!s.waitFor([&] { return outcome.has_value(); }, std::max(5.0, s.cli().options().timeoutSeconds)))
        return s.interrupted() ? kExitOk : kExitMotorError;
    if (!outcome->has_value()) {
        CliSession::printError(call + QStringLiteral(": no answer from the motor"));
        return kExitMotorError;
    }
    // A status of 0 is success; any other status is a motor error.
    return **outcome == 0 ? kExitOk : kExitMotorError;
}

int paramsSet(CliSession &cli)
{
    // Everything after "set" is an assignment.
    const auto assignments = parseAssignments(cli.options().arguments.mid(1));
    if (!assignments || assignments->empty()) {
        // A parse error is already printed by parseAssignments. Only an empty list still needs the
        // usage message here.
        if (assignments)
            CliSession::printError(QStringLiteral("params set wants ID=VALUE …"));
        return kExitUsage;
    }
    MotorSession s(cli);
    if (const int rc = s.waitForParameters(); rc != kExitOk)
        return rc;
    // The link decides what a value must fit: over USB the endpoint's own type (a uint32 node id
    // takes no -1, which it would hold as 4294967295).
    const bool usb = s.motor().mcp().usbMode();
    std::vector<Assignment> wire;
    for (const auto &a : *assignments) {
        // Each value is converted to fit the current link, and the whole command is refused on the
        // first that does not fit.
        const auto value = fileValueForLink(a.id, a.value, usb);
        if (!value) {
            CliSession::printError(QStringLiteral("id %1 (%2): %3 does not fit the link's value type")
                                       .arg(a.id)
                                       .arg(parameterName(a.id), a.value.toText()));
            return kExitUsage;
        }
        wire.push_back({a.id, *value});
    }
    // Parameters are changed only after every value has passed, so one bad assignment leaves the
    // set untouched.
    for (const auto &a : wire)
        s.motor().parameters()[a.id] = a.value;
    s.motor().updateParametesInPrefs();
    return runAndWaitForOutcome(s, QStringLiteral("updateParameters"),
                                [&] { s.motor().updateParameters(QStringLiteral("set")); });
}

int paramsReset(CliSession &cli)
{
    MotorSession s(cli);
    if (const int rc = s.waitForParameters(); rc != kExitOk)
        return rc;
    return runAndWaitForOutcome(s, QStringLiteral("resetParameters"), [&] { s.motor().resetParameters(); });
}

int paramsExport(CliSession &cli)
{
    // The export needs no link: it writes the set the program holds (stored values over defaults).
    MotorSession s(cli);
    // Quiet mode keeps the model's own messages off the output, so only the path or an error is
    // printed.
    s.ui().setQuiet(true);
    s.motor().shareParameters();
    const QString path = documentsPath() + QStringLiteral("/Rotavisor/parameters.json");
    s.stayFor(0.05); // let the share request go out
    // Success is judged only by the file being present at the fixed documents path.
    if (!QFileInfo::exists(path)) {
        CliSession::printError(QStringLiteral("could not write ") + path);
        return kExitFileError;
    }
    CliSession::printLine(path);
    return kExitOk;
}

} // namespace

int runParamsCommand(CliSession &cli)
{
    const QStringList &args = cli.options().arguments;
    const QString sub = args.value(0);
    // --only is rejected for every subcommand but apply, before any link is opened.
    if (cli.options().only && sub != QLatin1String("apply")) {
        CliSession::printError(QStringLiteral("--only goes with params apply"));
        return kExitUsage;
    }
    // get, export and reset take no further arguments. set, diff, apply, snapshot and snapshots
    // check their own arguments.
    if (sub == QLatin1String("get") && args.size() == 1)
        return paramsGet(cli);
    if (sub == QLatin1String("set"))
        return paramsSet(cli);
    if (sub == QLatin1String("export") && args.size() == 1)
        return paramsExport(cli);
    if (sub == QLatin1String("reset") && args.size() == 1)
        return paramsReset(cli);
    if (sub == QLatin1String("diff"))
        return runParamsDiff(cli);
    if (sub == QLatin1String("apply"))
        return runParamsApply(cli);
    if (sub == QLatin1String("snapshot"))
        return runParamsSnapshot(cli);
    if (sub == QLatin1String("snapshots"))
        return runParamsSnapshots(cli);
    // Any other subcommand, or get/export/reset with extra arguments, ends here with the usage
    // summary.
    CliSession::printError(QStringLiteral("params get | set ID=VALUE … | export | reset | snapshot [NAME] | snapshots | "
                                          "diff SNAPSHOT|FILE|defaults | apply SNAPSHOT|FILE [--only KEY,KEY]"));
    return kExitUsage;
}

} // namespace rv::cli

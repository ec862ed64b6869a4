// Parameter files for a fleet: compare a motor with an export, and bring it in line with one.
#include "cli/params_file_commands.h"

#include "cli/cli_session.h"
#include "cli/motor_session.h"
#include "cli/motor_text.h"

#include "motor/motor.h"
#include "motor/parameter_file.h"
#include "motor/parameter_restore.h"
#include "motor/parameter_safeguard.h"
#include "protocol/motor_control_protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <variant>

namespace rv::cli {

namespace {

std::optional<ParameterSet> readExport(const QString &path)
{
    QString error;
    auto set = readParameterFile(path, &error);
    if (!set)
        CliSession::printError(error);
    return set;
}

QString idList(const QList<int> &ids)
{
    QStringList out;
    for (int id : ids)
        out << QString::number(id);
    return out.join(QStringLiteral(", "));
}

// Notes on stderr about file entries this link leaves alone, and the entries that cannot be
// written at all. Returns false when there are such entries (the file is refused).
bool reportComparison(const ParameterComparison &c)
{
    if (!c.notCarried.isEmpty())
        CliSession::printError(QStringLiteral("not carried by this link, left alone: ") + idList(c.notCarried));
    if (!c.sharedEndpoint.isEmpty())
        CliSession::printError(QStringLiteral("sharing an endpoint with a later id, which stands for them: ") +
                               idList(c.sharedEndpoint));
    for (const QString &problem : c.problems)
        CliSession::printError(problem);
    return c.problems.isEmpty();
}

QString row(int id, const QString &a, const QString &b)
{
    return QStringLiteral("%1 %2 %3 %4").arg(id, 3).arg(parameterName(id), -32).arg(a, -24).arg(b);
}

struct Prepared
{
    ParameterSet file;
    ParameterComparison comparison;
};

// Reads the file, waits for the motor's parameters and compares; an exit code on failure.
std::variant<Prepared, int> prepare(CliSession &cli, MotorSession &s)
{
    const QStringList &args = cli.options().arguments;
    if (args.size() != 2) {
        CliSession::printError(QStringLiteral("params ") + args.value(0) + QStringLiteral(" wants one FILE"));
        return kExitUsage;
    }
    auto file = readExport(args.at(1));
    if (!file)
        return kExitFileError;
    if (const int rc = s.waitForParameters(); rc != kExitOk)
        return rc;
    const bool usb = s.motor().mcp().usbMode();
    Prepared p{std::move(*file), {}};
    p.comparison = compareWithFile(s.motor().parameters(), p.file, usb);
    if (!reportComparison(p.comparison))
        return kExitFileError;
    return p;
}

} // namespace

void printDifferenceRows(const std::vector<ParameterDifference> &differences, bool toStderr)
{
    for (const ParameterDifference &d : differences) {
        const QString text = row(d.id, d.motorValue.toText(), d.fileValue.toText());
        toStderr ? CliSession::printError(text) : CliSession::printLine(text);
    }
}

bool printRestored(const ParameterRestore &restore, bool toStderr)
{
    for (const auto &[id, value] : restore.wanted()) {
        const auto refused = std::find_if(restore.refused().begin(), restore.refused().end(),
                                          [id = id](const ParameterRestore::Refused &r) { return r.id == id; });
        if (refused == restore.refused().end()) {
            const QString text = row(id, QStringLiteral("applied"), value.toText());
            toStderr ? CliSession::printError(text) : CliSession::printLine(text);
            continue;
        }
        CliSession::printError(QStringLiteral("id %1 (%2): the motor kept %3, not %4")
                                   .arg(id)
                                   .arg(parameterName(id),
                                        refused->now ? refused->now->toText() : QStringLiteral("nothing"),
                                        value.toText()));
    }
    return restore.refused().empty();
}

int runParamsDiff(CliSession &cli)
{
    MotorSession s(cli);
    auto prepared = prepare(cli, s);
    if (const int *rc = std::get_if<int>(&prepared))
        return *rc;
    const ParameterComparison &c = std::get<Prepared>(prepared).comparison;
    if (cli.options().json) {
        QJsonArray rows;
        for (const ParameterDifference &d : c.differences)
            rows.append(QJsonObject{{QStringLiteral("id"), d.id},
                                    {QStringLiteral("name"), parameterName(d.id)},
                                    {QStringLiteral("motor"), numberJson(d.motorValue)},
                                    {QStringLiteral("file"), numberJson(d.fileValue)}});
        CliSession::printLine(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
    } else {
        printDifferenceRows(c.differences);
    }
    return c.differences.empty() ? kExitOk : kExitDiffer;
}

int runParamsApply(CliSession &cli)
{
    MotorSession s(cli);
    auto prepared = prepare(cli, s);
    if (const int *rc = std::get_if<int>(&prepared))
        return *rc;
    const Prepared &p = std::get<Prepared>(prepared);
    if (p.comparison.differences.empty()) {
        CliSession::printLine(QStringLiteral("nothing to apply: the motor matches the file"));
        return kExitOk;
    }
    Motor &motor = s.motor();
    ParameterRestore restore(motor);
    std::optional<std::optional<int>> outcome;
    bool readBack = false;
    QObject::connect(&restore, &ParameterRestore::written, [&](std::optional<int> status) { outcome = status; });
    QObject::connect(&restore, &ParameterRestore::readBack, [&] { readBack = true; });
    if (!restore.start(p.comparison.differences)) {
        CliSession::printError(QStringLiteral("nothing could be written"));
        return kExitMotorError;
    }
    if (!s.waitFor([&] { return outcome.has_value(); }, std::max(5.0, cli.options().timeoutSeconds)))
        return s.interrupted() ? kExitOk : kExitMotorError;
    if (!outcome->has_value()) {
        CliSession::printError(QStringLiteral("updateParameters: no answer from the motor"));
        return kExitMotorError;
    }
    if (**outcome != 0) {
        CliSession::printError(QStringLiteral("the motor refused the change set (status %1)").arg(**outcome));
        return kExitMotorError;
    }
    if (!s.waitFor([&] { return readBack; })) {
        CliSession::printError(QStringLiteral("the motor did not give its parameters back"));
        return s.interrupted() ? kExitOk : kExitMotorError;
    }
    return printRestored(restore) ? kExitOk : kExitMotorError;
}

} // namespace rv::cli

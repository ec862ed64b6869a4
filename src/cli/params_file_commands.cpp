// Parameter files for a fleet: compare a motor with an export, and bring it in line with one.
#include "cli/params_file_commands.h"

#include "cli/cli_session.h"
#include "cli/motor_session.h"
#include "cli/motor_text.h"

#include "motor/motor.h"
#include "motor/parameter_file.h"
#include "motor/parameter_restore.h"
#include "motor/parameter_safeguard.h"
#include "motor/parameter_snapshots.h"
#include "motor/parameter_transfer.h"
#include "common/documents.h"
#include "protocol/motor_control_protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <variant>

namespace rv::cli {

namespace {

QString idList(const QList<int> &ids)
{
    QStringList out;
    for (int id : ids)
        out << QString::number(id);
    return out.join(QStringLiteral(", "));
}

QString keyList(const QList<int> &ids)
{
    QStringList out;
    for (int id : ids)
        out << parameterKey(id);
    return out.join(QStringLiteral(", "));
}

QString row(int id, const QString &a, const QString &b)
{
    // The id is right-aligned in 3 columns, and the key and first value are padded on the right to
    // 32 and 24. Longer text is not cut, so it shifts the columns after it.
    return QStringLiteral("%1 %2 %3 %4").arg(id, 3).arg(parameterKey(id), -32).arg(a, -24).arg(b);
}

// What diff and apply compare the motor with: a snapshot by name, a file by path, or the
// program's default table.
struct Source
{
    ParameterSet set;
    std::optional<SnapshotInfo> snapshot; // nothing for the default table
};

std::variant<Source, int> readSource(const QString &nameOrPath)
{
    // The word "defaults" is checked before any snapshot lookup, so a snapshot of that name is
    // never reached through this argument.
    if (nameOrPath == QLatin1String("defaults"))
        return Source{defaultParameters(), std::nullopt};
    const auto snapshot = ParameterSnapshots(documentsPath()).find(nameOrPath);
    // Errors are printed here, so callers only return the exit code that the variant carries.
    if (!snapshot) {
        CliSession::printError(QStringLiteral("no snapshot or file called ") + nameOrPath
                               + QStringLiteral(" (params snapshots lists the snapshots)"));
        return kExitFileError;
    }
    QString error;
    auto set = readParameterFile(snapshot->path, &error);
    if (!set) {
        CliSession::printError(error);
        return kExitFileError;
    }
    // The snapshot record is kept beside the set so that noteSource can compare where it came from
    // with the motor.
    return Source{std::move(*set), snapshot};
}

// A note on stderr when the file did not come from this motor as it is now: compared by id all
// the same, but worth knowing before anything is written.
void noteSource(const Source &source, const Motor &motor)
{
    // The default table has no origin to compare, so it never gets a note.
    if (!source.snapshot)
        return;
    const QString difference = sourceDifference(source.snapshot->source(), snapshotSourceOf(motor));
    // This is only a note: the comparison and any writing go ahead whatever the difference says.
    if (!difference.isEmpty())
        CliSession::printError(source.snapshot->name + QStringLiteral(": ") + difference
                               + QStringLiteral("; compared by parameter id"));
}

// Notes on stderr about file entries this link leaves alone, and the entries that cannot be
// written at all. Returns false when there are such entries (the file is refused).
bool reportComparison(const ParameterComparison &c)
{
    // Entries this link does not carry, and those shadowed by a shared endpoint, are only
    // reported; neither makes the file be refused.
    if (!c.notCarried.isEmpty())
        CliSession::printError(QStringLiteral("not on this link, never written: ") + idList(c.notCarried));
    if (!c.sharedEndpoint.isEmpty())
        CliSession::printError(QStringLiteral("sharing an endpoint with a later id, which stands for them: ") +
                               idList(c.sharedEndpoint));
    for (const QString &problem : c.problems)
        CliSession::printError(problem);
    // Only problems refuse the file, and every one of them is printed first rather than stopping
    // at the first.
    return c.problems.isEmpty();
}

// The plan's refusals and what it leaves out, on stderr; an exit code when nothing may be written.
std::optional<int> reportPlan(const ApplyPlan &plan, const ParameterSet &file)
{
    // Every note is printed before any refusal is decided, so one run shows all the issues with
    // the file.
    if (!plan.notOnThisLink.isEmpty())
        CliSession::printError(QStringLiteral("not on this link, never written: ") + idList(plan.notOnThisLink));
    for (int id : plan.outOfRange)
        CliSession::printError(QStringLiteral("id %1 (%2): %3 does not fit the link's value type; refused")
                                   .arg(id)
                                   .arg(parameterKey(id), file.at(id).toText()));
    if (!plan.notInFile.isEmpty())
        CliSession::printError(QStringLiteral("not in the file: ") + keyList(plan.notInFile));
    if (!plan.heldBack.isEmpty())
        CliSession::printError(QStringLiteral("per-motor parameters left out (name them with --only to write them): ")
                               + keyList(plan.heldBack));
    // Values out of range refuse the whole plan, even when other entries would fit, and this is
    // decided before anything is written. Missing entries refuse it too, with no further line,
    // since the "not in the file" note already names them. Held-back entries alone never stop it.
    if (!plan.outOfRange.isEmpty()) {
        CliSession::printError(QStringLiteral("nothing written: the file holds values no motor on this link can take "
                                              "(leave them out with --only)"));
        return kExitFileError;
    }
    if (!plan.notInFile.isEmpty())
        return kExitFileError;
    return std::nullopt;
}

} // namespace

void printDifferenceRows(const std::vector<ParameterDifference> &differences, bool toStderr)
{
    for (const ParameterDifference &d : differences) {
        const QString text = row(d.id, d.motorValue.toText(), d.fileValue.toText());
        // Each row goes entirely to one stream, chosen by toStderr.
        toStderr ? CliSession::printError(text) : CliSession::printLine(text);
    }
}

bool printRestored(const ParameterRestore &restore, bool toStderr)
{
    for (const auto &[id, value] : restore.wanted()) {
        // Each wanted id is looked up in the refused list by linear search, so the work grows with
        // the product of the two sizes.
        const auto refused = std::find_if(restore.refused().begin(), restore.refused().end(),
                                          [id = id](const ParameterRestore::Refused &r) { return r.id == id; });
        if (refused == restore.refused().end()) {
            const QString text = row(id, QStringLiteral("applied"), value.toText());
            toStderr ? CliSession::printError(text) : CliSession::printLine(text);
            continue;
        }
        // Refusals go to stderr whatever toStderr says, and "nothing" stands for a refused entry
        // with no current value.
        CliSession::printError(QStringLiteral("id %1 (%2): the motor kept %3, not %4")
                                   .arg(id)
                                   .arg(parameterKey(id),
                                        refused->now ? refused->now->toText() : QStringLiteral("nothing"),
                                        value.toText()));
    }
    // True only when the refused list is empty, so a single value the motor kept back makes the
    // whole restore count as failed.
    return restore.refused().empty();
}

int runParamsDiff(CliSession &cli)
{
    const QStringList &args = cli.options().arguments;
    if (args.size() != 2) {
        CliSession::printError(QStringLiteral("params diff wants one SNAPSHOT, FILE or defaults"));
        return kExitUsage;
    }
    // The source is read before the MotorSession is created, so a bad name or file fails without
    // waiting for a link.
    auto source = readSource(args.at(1));
    if (const int *rc = std::get_if<int>(&source))
        return *rc;
    const Source &src = std::get<Source>(source);
    MotorSession s(cli);
    if (const int rc = s.waitForParameters(); rc != kExitOk)
        return rc;
    noteSource(src, s.motor());
    const ParameterComparison c = compareWithFile(s.motor().retrievedParameters(), src.set, s.motor().mcp().usbMode());
    // A refused file ends here, before any difference row is printed.
    if (!reportComparison(c))
        return kExitFileError;
    // In JSON mode an empty difference list prints "[]"; in either mode the exit code tells
    // whether anything differs.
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
    // Any difference, even a single row, gives kExitDiffer, and a full match gives kExitOk.
    return c.differences.empty() ? kExitOk : kExitDiffer;
}

int runParamsApply(CliSession &cli)
{
    const QStringList &args = cli.options().arguments;
    if (args.size() != 2) {
        CliSession::printError(QStringLiteral("params apply wants one SNAPSHOT or FILE"));
        return kExitUsage;
    }
    // This is checked on the word alone, before the link or the files are touched, so the default
    // table can never reach planApply.
    if (args.at(1) == QLatin1String("defaults")) {
        CliSession::printError(QStringLiteral(
            "params apply never writes the default table: it is no motor's setup, and writing it would wipe the "
            "zero position and the calibration. The motor's own factory values come from params reset."));
        return kExitUsage;
    }
    std::optional<QList<int>> only;
    // --only is parsed before the source and the link, so a bad key list costs no wait.
    if (cli.options().only) {
        QString error;
        only = parseParameterKeys(*cli.options().only, &error);
        if (!only) {
            CliSession::printError(QStringLiteral("--only: ") + error);
            return kExitUsage;
        }
    }
    auto source = readSource(args.at(1));
    if (const int *rc = std::get_if<int>(&source))
        return *rc;
    const Source &src = std::get<Source>(source);
    MotorSession s(cli);
    if (const int rc = s.waitForParameters(); rc != kExitOk)
        return rc;
    Motor &motor = s.motor();
    noteSource(src, motor);
    const ApplyPlan plan = planApply(motor.retrievedParameters(), src.set, motor.mcp().usbMode(), only);
    if (const auto rc = reportPlan(plan, src.set))
        return *rc;
    // This is reached only when the plan passed every check, and an empty write list means the
    // motor already matches the file.
    if (plan.write.empty()) {
        CliSession::printLine(QStringLiteral("nothing to apply: the motor matches the file"));
        return kExitOk;
    }
    ParameterRestore restore(motor);
    restore.setSnapshotReason(QStringLiteral("apply"));
    // An empty outer optional means no written signal has come yet, and an empty inner one means
    // the motor gave no answer. A value is the motor's status, where 0 means accepted.
    std::optional<std::optional<int>> outcome;
    bool readBack = false;
    // Both handlers are connected before start, so a signal emitted during start itself is not
    // missed.
    QObject::connect(&restore, &ParameterRestore::written, [&](std::optional<int> status) { outcome = status; });
    QObject::connect(&restore, &ParameterRestore::readBack, [&] { readBack = true; });
    if (!restore.start(plan.write)) {
        CliSession::printError(QStringLiteral("nothing could be written"));
        return kExitMotorError;
    }
    // The write gets at least five seconds: --timeout 2 waits 5 s, while --timeout 10 waits 10 s.
    // An interrupt by the user exits with kExitOk, and a time-out exits with kExitMotorError.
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
    // The read-back wait uses the session's own --timeout, with no five-second floor.
    if (!s.waitFor([&] { return readBack; })) {
        CliSession::printError(QStringLiteral("the motor did not give its parameters back"));
        return s.interrupted() ? kExitOk : kExitMotorError;
    }
    // This is reached only once the motor has answered 0 and given its parameters back;
    // printRestored then checks each wanted value against what the motor kept.
    return printRestored(restore) ? kExitOk : kExitMotorError;
}

} // namespace rv::cli

// Snapshots from the command line: take one under a name, list them.
#include "cli/params_file_commands.h"

#include "cli/cli_session.h"
#include "cli/motor_session.h"

#include "common/documents.h"
#include "motor/motor.h"
#include "motor/parameter_snapshots.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace rv::cli {

int runParamsSnapshot(CliSession &cli)
{
    const QStringList &args = cli.options().arguments;
    // The verb takes at most one word after it; with none, a name is made up below.
    if (args.size() > 2) {
        CliSession::printError(QStringLiteral("params snapshot takes at most one NAME"));
        return kExitUsage;
    }
    // Checked before the link is asked for anything: a bad name wastes no wait.
    const QString name = args.size() == 2 ? args.at(1)
                                          : QStringLiteral("snapshot-")
                                                + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Generated names go through the same check as typed ones.
    if (const QString problem = snapshotNameProblem(name); !problem.isEmpty()) {
        CliSession::printError(problem);
        return kExitUsage;
    }
    MotorSession s(cli);
    if (const int rc = s.waitForParameters(); rc != kExitOk)
        return rc;
    QString error;
    // The snapshot is written under the documents folder as a named one, and on failure the error
    // text comes back through error.
    const auto taken = ParameterSnapshots(documentsPath()).take(s.motor(), SnapshotKind::Named, name, &error);
    if (!taken) {
        CliSession::printError(error);
        return kExitFileError;
    }
    // Only the path goes to stdout, so a script can capture it.
    CliSession::printLine(taken->path);
    return kExitOk;
}

int runParamsSnapshots(CliSession &cli)
{
    if (cli.options().arguments.size() != 1) {
        CliSession::printError(QStringLiteral("params snapshots takes no arguments"));
        return kExitUsage;
    }
    // No link needed: the folder is all there is to read.
    const QList<SnapshotInfo> snapshots = ParameterSnapshots(documentsPath()).list();
    // JSON gives only the name, kind and time; the reason, identification, firmware and link mode
    // appear only in the text form.
    if (cli.options().json) {
        QJsonArray rows;
        for (const SnapshotInfo &info : snapshots)
            rows.append(QJsonObject{{QStringLiteral("name"), info.name},
                                    {QStringLiteral("kind"), snapshotKindText(info.kind)},
                                    {QStringLiteral("time"), info.time.toString(Qt::ISODate)}});
        CliSession::printLine(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
        return kExitOk;
    }
    for (const SnapshotInfo &info : snapshots) {
        QStringList about;
        // Empty fields are skipped, so the comma list never has gaps, and a snapshot with none of
        // them ends its line after the name.
        for (const QString &part : {info.reason, info.identification, info.firmware, info.linkMode}) {
            if (!part.isEmpty())
                about << part;
        }
        // Kind and name are padded on the right to 13 and 36 columns; longer values are not cut
        // and push the rest of the line along.
        CliSession::printLine(QStringLiteral("%1  %2 %3 %4")
                                  .arg(info.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                  .arg(snapshotKindText(info.kind), -13)
                                  .arg(info.name, -36)
                                  .arg(about.join(QStringLiteral(", "))));
    }
    return kExitOk;
}

} // namespace rv::cli

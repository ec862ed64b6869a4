// stats FILE: a data-log recording summed up per signal, for scripts and quick looks.
#include "cli/cli_session.h"

#include "recording/recording.h"
#include "recording/recording_stats.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace rv::cli {

namespace {

// JSON has no NaN: a signal without a single value has null figures.
QJsonValue jsonNumber(double v)
{
    // A default-constructed QJsonValue is JSON null.
    return std::isnan(v) ? QJsonValue() : QJsonValue(v);
}

QString textNumber(double v)
{
    // This gives seven significant digits in the shortest form: 1234.56789 prints as 1234.568, and
    // 0.0000123456 prints as 1.23456e-05.
    return std::isnan(v) ? QStringLiteral("-") : QString::number(v, 'g', 7);
}

void printJson(const Recording &r, const std::vector<SignalStats> &stats)
{
    QJsonObject signalsObject;
    for (const SignalStats &s : stats) {
        QJsonObject o{{QStringLiteral("min"), jsonNumber(s.min)},
                      {QStringLiteral("max"), jsonNumber(s.max)},
                      {QStringLiteral("mean"), jsonNumber(s.mean)},
                      {QStringLiteral("rms"), jsonNumber(s.rms)},
                      {QStringLiteral("count"), s.count}};
        // The computed flag is present only when true, so a recorded signal's object has just the
        // five figures.
        if (s.computed)
            o.insert(QStringLiteral("computed"), true);
        // Signals are keyed by name, and QJsonObject orders its keys, so the JSON order need not
        // match the order of the text table.
        signalsObject.insert(s.name, o);
    }
    QJsonArray lines;
    // These are the line numbers of the malformed rows that the recording lists.
    for (qint64 n : r.malformedLines)
        lines.append(n);
    const QJsonObject root{{QStringLiteral("rows"), r.rows},
                           {QStringLiteral("malformed"), r.malformed},
                           {QStringLiteral("malformed_lines"), lines},
                           {QStringLiteral("signals"), signalsObject}};
    CliSession::printLine(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)));
}

void printText(const Recording &r, const std::vector<SignalStats> &stats)
{
    CliSession::printLine(QStringLiteral("%1 rows, %2 malformed").arg(r.rows).arg(r.malformed));
    // The summary of bad lines appears only when there are some, while the JSON form always
    // carries the full list.
    if (r.malformed > 0)
        CliSession::printLine(r.malformedSummary());
    // The header uses the same widths as the rows below: 15 columns left-aligned for the name, and
    // 14 right-aligned for each figure.
    CliSession::printLine(QStringLiteral("%1 %2 %3 %4 %5")
                              .arg(QStringLiteral("signal"), -15)
                              .arg(QStringLiteral("min"), 14)
                              .arg(QStringLiteral("max"), 14)
                              .arg(QStringLiteral("mean"), 14)
                              .arg(QStringLiteral("rms"), 14));
    for (const SignalStats &s : stats) {
        // The " (computed)" suffix counts toward the 15 columns, so such names overrun sooner and
        // push their row's figures to the right.
        const QString name = s.computed ? s.name + QStringLiteral(" (computed)") : s.name;
        CliSession::printLine(QStringLiteral("%1 %2 %3 %4 %5")
                                  .arg(name, -15)
                                  .arg(textNumber(s.min), 14)
                                  .arg(textNumber(s.max), 14)
                                  .arg(textNumber(s.mean), 14)
                                  .arg(textNumber(s.rms), 14));
    }
}

} // namespace

int runStatsCommand(CliSession &cli)
{
    // The command takes exactly one file; extra words are a usage error rather than being ignored.
    if (cli.options().arguments.size() != 1) {
        CliSession::printError(QStringLiteral("stats FILE"));
        return kExitUsage;
    }
    const QString path = cli.options().arguments.first();
    const Recording r = readRecording(path);
    // Only a recording that reports it is not ok stops here; one with malformed lines can still
    // get through and has them counted in the output.
    if (!r.ok()) {
        CliSession::printError(path + QStringLiteral(": ") + r.problem);
        return kExitFileError;
    }
    const auto stats = recordingStats(r);
    if (cli.options().json)
        printJson(r, stats);
    else
        printText(r, stats);
    return kExitOk;
}

} // namespace rv::cli

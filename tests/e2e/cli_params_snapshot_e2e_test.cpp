// Snapshots from the command line against the real simulator over a pseudo-terminal: a change
// leaves an automatic snapshot behind, diff names what changed since, apply brings it back and
// writes exactly those ids; a file of another motor leaves the per-motor parameters alone.
#include "e2e/cli_process.h"
#include "e2e/sim_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

using rv::test::CliResult;
using rv::test::runCli;
using rv::test::SimProcess;

namespace {

QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *w : list)
        out << QString::fromUtf8(w);
    return out;
}

// The ids of the change set the command layer put on the wire (its debug line, -v), one list per
// change set sent.
QList<QSet<int>> changeSetsSent(const QString &debugLog)
{
    QList<QSet<int>> sets;
    static const QRegularExpression line(QStringLiteral("cmdUserSetConfigs\\(configItems: \\{([^}]*)\\}\\)"));
    static const QRegularExpression entry(QStringLiteral("(\\d+): "));
    for (auto m = line.globalMatch(debugLog); m.hasNext();) {
        QSet<int> ids;
        const QString items = m.next().captured(1);
        for (auto e = entry.globalMatch(items); e.hasNext();)
            ids.insert(e.next().captured(1).toInt());
        sets.append(ids);
    }
    return sets;
}

// The keys of `params diff` rows ("<id> <key> <motor> <file>").
QSet<QString> diffKeys(const QString &out)
{
    QSet<QString> keys;
    for (const QString &row : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        keys.insert(row.simplified().section(QLatin1Char(' '), 1, 1));
    return keys;
}

// The simulator on a pseudo-terminal with --trace: what the board received, in hex, on its stderr,
// which goes to a file (a pipe nobody reads while the CLI runs would fill and stall the board).
class TracedPtySim
{
public:
    bool start(const QString &tty, const QString &traceFile)
    {
        m_traceFile = traceFile;
        m_process.setStandardErrorFile(traceFile);
        m_process.start(SimProcess::binary(), {QStringLiteral("--no-udp"), QStringLiteral("--pty"),
                                               QStringLiteral("--pty-link"), tty, QStringLiteral("--trace")});
        if (!m_process.waitForStarted(10000))
            return false;
        return rv::test::waitUntil([&] {
            m_out += m_process.readAllStandardOutput();
            return m_out.contains("pty: ");
        });
    }
    // The packets the board received since the last call.
    QByteArray takeReceived()
    {
        QFile trace(m_traceFile);
        if (!trace.open(QIODevice::ReadOnly))
            return {};
        trace.seek(m_read);
        const QByteArray text = trace.readAll();
        const qsizetype end = text.lastIndexOf('\n') + 1;
        m_read += end;
        QByteArray in;
        for (const QByteArray &line : text.left(end).split('\n'))
            if (line.contains(" in "))
                in += line + '\n';
        return in;
    }
    ~TracedPtySim()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

private:
    QProcess m_process;
    QByteArray m_out;
    QString m_traceFile;
    qint64 m_read = 0;
};

class CliParamsSnapshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_tty = m_dir.filePath(QStringLiteral("tty"));
        ASSERT_TRUE(m_sim.start(m_tty, m_dir.filePath(QStringLiteral("sim-trace.log"))));
    }

    CliResult cli(const QStringList &arguments) { return runCli(QStringList{QStringLiteral("--port"), m_tty} + arguments); }

    // The snapshots as `params snapshots --json` lists them, newest first.
    QJsonArray snapshots()
    {
        const CliResult r = cli(words({"params", "snapshots", "--json"}));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).array();
    }

    QStringList automaticNames()
    {
        QStringList names;
        for (const QJsonValue &v : snapshots()) {
            if (v.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("automatic"))
                names << v.toObject().value(QStringLiteral("name")).toString();
        }
        return names;
    }

    QTemporaryDir m_dir;
    QString m_tty;
    TracedPtySim m_sim;
};

} // namespace

TEST_F(CliParamsSnapshot, aSetLeavesASnapshotThatDiffNamesAndApplyRestoresWithExactlyThoseIds)
{
    ASSERT_EQ(cli(words({"params", "get"})).exitCode, 0);
    EXPECT_TRUE(automaticNames().isEmpty()); // reading writes nothing

    const CliResult set = cli(words({"params", "set", "12=1234", "25=31", "130=4.5"}));
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    const QStringList automatic = automaticNames();
    ASSERT_EQ(automatic.size(), 1);
    const QString before = automatic.first();
    EXPECT_TRUE(before.startsWith(QStringLiteral("auto-")) && before.endsWith(QStringLiteral("-set"))) << before.toStdString();
    const QJsonObject listed = snapshots().first().toObject();
    EXPECT_TRUE(QDateTime::fromString(listed.value(QStringLiteral("time")).toString(), Qt::ISODate).isValid());

    const CliResult differ = cli({QStringLiteral("params"), QStringLiteral("diff"), before});
    EXPECT_EQ(differ.exitCode, 1) << differ.err.toStdString();
    EXPECT_EQ(diffKeys(differ.out),
              (QSet<QString>{QStringLiteral("PidSpeedKpDefault"), QStringLiteral("FwKpGain"), QStringLiteral("VoltageConstant")}))
        << differ.out.toStdString();

    m_sim.takeReceived();
    const CliResult apply = cli({QStringLiteral("-v"), QStringLiteral("params"), QStringLiteral("apply"), before});
    ASSERT_EQ(apply.exitCode, 0) << apply.err.toStdString();
    // One change set of exactly those ids, and on the wire their old values: 12 = 1000, 25 = 30
    // (int32) and 130 = 4.0 (float32), id byte then little-endian value.
    EXPECT_EQ(changeSetsSent(apply.err), (QList<QSet<int>>{{12, 25, 130}}));
    EXPECT_TRUE(m_sim.takeReceived().contains("0c e8 03 00 00 19 1e 00 00 00 82 00 00 80 40"));

    const CliResult same = cli({QStringLiteral("params"), QStringLiteral("diff"), before});
    EXPECT_EQ(same.exitCode, 0) << same.out.toStdString();
    EXPECT_TRUE(same.out.isEmpty());
    // The apply left its own snapshot first: the values it overwrote.
    const QStringList after = automaticNames();
    ASSERT_EQ(after.size(), 2);
    EXPECT_TRUE(after.first().endsWith(QStringLiteral("-apply"))) << after.first().toStdString();
    EXPECT_EQ(cli({QStringLiteral("params"), QStringLiteral("diff"), after.first()}).exitCode, 1);
}

TEST_F(CliParamsSnapshot, aFileOfAnotherMotorLeavesPerMotorParametersAloneUnlessNamed)
{
    const CliResult taken = cli(words({"params", "snapshot", "golden"}));
    ASSERT_EQ(taken.exitCode, 0) << taken.err.toStdString();
    QFile golden(taken.out.trimmed());
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(golden.readAll());
    EXPECT_EQ(cli(words({"params", "snapshot", "golden"})).exitCode, 5); // a name is never reused
    EXPECT_EQ(cli(words({"params", "snapshot", "../elsewhere"})).exitCode, 2);

    // Another motor's setup: its own zero and node id, and a gain worth copying.
    for (const auto &[id, value] : {std::pair{20, "4321"}, std::pair{18, "9"}, std::pair{12, "1500"}})
        text.replace(QRegularExpression(QStringLiteral("([{ ])%1: [^,}]+").arg(id)), QStringLiteral("\\1%1: %2").arg(id).arg(QLatin1String(value)));
    const QString other = m_dir.filePath(QStringLiteral("other-motor.json"));
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();

    const struct
    {
        QStringList extra;
        QSet<int> written;
    } cases[] = {
        {{}, {12}},
        {{QStringLiteral("--only"), QStringLiteral("ZeroPosition")}, {20}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extra.join(QLatin1Char(' ')).toStdString());
        const CliResult apply = cli(QStringList{QStringLiteral("-v"), QStringLiteral("params"), QStringLiteral("apply"), other} + c.extra);
        ASSERT_EQ(apply.exitCode, 0) << apply.err.toStdString();
        EXPECT_EQ(changeSetsSent(apply.err), QList<QSet<int>>{c.written});
    }
    const CliResult rest = cli(words({"params", "diff", "golden"}));
    EXPECT_EQ(diffKeys(rest.out), (QSet<QString>{QStringLiteral("PidSpeedKpDefault"), QStringLiteral("ZeroPosition")}));

    // The default table is compared, never applied.
    const CliResult defaults = cli(words({"params", "apply", "defaults"}));
    EXPECT_EQ(defaults.exitCode, 2);
    EXPECT_TRUE(defaults.err.contains(QStringLiteral("params reset"))) << defaults.err.toStdString();
    const CliResult againstDefaults = cli(words({"params", "diff", "defaults"}));
    EXPECT_EQ(againstDefaults.exitCode, 1);
    EXPECT_TRUE(diffKeys(againstDefaults.out).contains(QStringLiteral("PidSpeedKpDefault")));

    // The factory reset too is preceded by a snapshot.
    ASSERT_EQ(cli(words({"params", "reset"})).exitCode, 0);
    EXPECT_TRUE(automaticNames().first().endsWith(QStringLiteral("-reset")));
}

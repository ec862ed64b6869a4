// rotavisor-cli params diff / apply against the real simulator over a pseudo-terminal: an export,
// one value changed in the file, apply, and the motor then matches the file.
#include "e2e/cli_process.h"
#include "e2e/sim_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

using rv::test::CliResult;
using rv::test::runCli;
using rv::test::SimProcess;

namespace {

// The export text with `id`'s value replaced.
QString withValue(const QString &text, int id, const QString &value)
{
    QString out = text;
    // The id must follow "{" or a space, so id 1 does not match inside "21:" or "11:". The value
    // runs to the next comma or brace. For example, id 1 with "7" turns "{0: 21, 1: 5, 2: 4500"
    // into "{0: 21, 1: 7, 2: 4500".
    const QRegularExpression entry(QStringLiteral("([{ ])%1: [^,}]+").arg(id));
    EXPECT_TRUE(entry.match(out).hasMatch()) << id;
    return out.replace(entry, QStringLiteral("\\1%1: %2").arg(id).arg(value));
}

class CliParamsFile : public ::testing::Test
{
protected:
    // Each test gets a fresh temporary directory and its own simulator, reachable only through the
    // pseudo-terminal at m_tty inside that directory.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_tty = m_dir.filePath(QStringLiteral("tty"));
        ASSERT_TRUE(m_sim.start({QStringLiteral("--no-udp"), QStringLiteral("--pty"), QStringLiteral("--pty-link"), m_tty}));
    }

    // Prefixes --port m_tty to every call, so each command goes over the serial link.
    CliResult cli(const QStringList &arguments) { return runCli(QStringList{QStringLiteral("--port"), m_tty} + arguments); }

    // The motor's own values in an export: a read stores them, the export writes what is stored.
    QString exportMotor()
    {
        const CliResult get = cli({QStringLiteral("params"), QStringLiteral("get")});
        EXPECT_EQ(get.exitCode, 0) << get.err.toStdString();
        const CliResult exported = cli({QStringLiteral("params"), QStringLiteral("export")});
        EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        // export prints the written file's path; the file's text is returned.
        QFile file(exported.out.trimmed());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }

    // Writes `text` into the temporary directory, replacing any earlier file of that name, and
    // returns the full path for the CLI.
    QString writeFile(const QString &name, const QString &text)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        return path;
    }

    QJsonObject motorParameters()
    {
        const CliResult get = cli({QStringLiteral("params"), QStringLiteral("get"), QStringLiteral("--json")});
        EXPECT_EQ(get.exitCode, 0) << get.err.toStdString();
        // Unparsable output gives an empty object, so the value checks fail rather than crash.
        return QJsonDocument::fromJson(get.out.toUtf8()).object();
    }

    // Members are destroyed in reverse order, so m_sim goes before m_dir, which holds its tty
    // path.
    QTemporaryDir m_dir;
    QString m_tty;
    SimProcess m_sim;
};

} // namespace

TEST_F(CliParamsFile, anEditedExportIsAppliedAndTheMotorThenMatchesIt)
{
    const QString exported = exportMotor();
    ASSERT_TRUE(exported.startsWith(QStringLiteral("{0: ")));
    ASSERT_TRUE(exported.contains(QStringLiteral(", 1: 5, ")));
    const QString original = writeFile(QStringLiteral("original.json"), exported);

    // A diff against the unchanged export exits 0 with nothing on stdout.
    const CliResult same = cli({QStringLiteral("params"), QStringLiteral("diff"), original});
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    EXPECT_TRUE(same.out.isEmpty()) << same.out.toStdString();

    const QString file = writeFile(QStringLiteral("edited.json"), withValue(exported, 1, QStringLiteral("7")));

    // With id 1 changed from 5 to 7, diff exits 1 and lists one row: id, name, motor value, file
    // value.
    const CliResult before = cli({QStringLiteral("params"), QStringLiteral("diff"), file});
    EXPECT_EQ(before.exitCode, 1);
    const QStringList rows = before.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 1) << before.out.toStdString();
    EXPECT_EQ(rows.first().simplified(), QStringLiteral("1 NominalCurrent 5 7"));
    const CliResult json = cli({QStringLiteral("params"), QStringLiteral("diff"), file, QStringLiteral("--json")});
    // QJsonObject writes keys in sorted order, so the expected string lists file, id, motor, name.
    EXPECT_EQ(json.out.trimmed(), QStringLiteral(R"([{"file":7,"id":1,"motor":5,"name":"NominalCurrent"}])"));

    // apply reports each written parameter as its id, its name, "applied" and the new value.
    const CliResult apply = cli({QStringLiteral("params"), QStringLiteral("apply"), file});
    EXPECT_EQ(apply.exitCode, 0) << apply.err.toStdString();
    EXPECT_EQ(apply.out.simplified(), QStringLiteral("1 NominalCurrent applied 7"));

    const CliResult after = cli({QStringLiteral("params"), QStringLiteral("diff"), file});
    EXPECT_EQ(after.exitCode, 0) << after.out.toStdString() << after.err.toStdString();
    EXPECT_TRUE(after.out.isEmpty());
    EXPECT_EQ(motorParameters().value(QStringLiteral("NominalCurrent")).toInt(), 7);

    // Applying it again finds nothing to do.
    const CliResult again = cli({QStringLiteral("params"), QStringLiteral("apply"), file});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.contains(QStringLiteral("nothing to apply")));
}

TEST_F(CliParamsFile, getListsOnlyTheIdsTheSerialLinkReads)
{
    // Ids of 256 and above are asked as their low byte: what comes back is another parameter's.
    const CliResult get = cli({QStringLiteral("params"), QStringLiteral("get")});
    ASSERT_EQ(get.exitCode, 0) << get.err.toStdString();
    const QStringList lines = get.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines)
        EXPECT_LT(line.simplified().section(QLatin1Char(' '), 0, 0).toInt(), 256) << line.toStdString();
    // The listing ends at id 133.
    EXPECT_TRUE(lines.last().simplified().startsWith(QStringLiteral("133 AmplificationGain")));
    const QJsonObject json = motorParameters();
    EXPECT_TRUE(json.contains(QStringLiteral("PolePairNum")));
    EXPECT_FALSE(json.contains(QStringLiteral("BrakeResistance")));
    EXPECT_FALSE(json.contains(QStringLiteral("CommBaudRate")));
}

TEST_F(CliParamsFile, idsTheSerialLinkCannotCarryAreLeftAloneAndBadFilesChangeNothing)
{
    const QString exported = exportMotor();
    const int polePairs = motorParameters().value(QStringLiteral("PolePairNum")).toInt();

    // 256 would travel as its low byte, 0, and overwrite the pole pairs: it is never written.
    const QString high = writeFile(QStringLiteral("high.json"), withValue(exported, 256, QStringLiteral("77.0")));
    // The edited id 256 is reported on stderr, and diff still exits 0 since nothing it can write
    // differs.
    const CliResult diff = cli({QStringLiteral("params"), QStringLiteral("diff"), high});
    EXPECT_EQ(diff.exitCode, 0) << diff.out.toStdString();
    EXPECT_TRUE(diff.err.contains(QStringLiteral("not on this link, never written: 256"))) << diff.err.toStdString();
    const CliResult apply = cli({QStringLiteral("params"), QStringLiteral("apply"), high});
    EXPECT_EQ(apply.exitCode, 0);
    EXPECT_TRUE(apply.out.contains(QStringLiteral("nothing to apply")));

    // A value that does not fit the wire refuses the whole file, the good edits with it; so does
    // text that is no export, and a file that is not there.
    const struct
    {
        const char *name;
        QString text;
    } bad[] = {{"fraction.json", withValue(withValue(exported, 1, QStringLiteral("9")), 0, QStringLiteral("12.5"))},
               {"overflow.json", withValue(withValue(exported, 1, QStringLiteral("9")), 18, QStringLiteral("3000000000"))},
               {"garbage.json", QStringLiteral("{0: 21, 1: ")}};
    // Each file makes apply exit 5. Every one but garbage.json also sets id 1 to 9; the check
    // below that NominalCurrent is still 5 shows that edit was not written.
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name);
        const QString path = writeFile(QString::fromLatin1(b.name), b.text);
        EXPECT_EQ(cli({QStringLiteral("params"), QStringLiteral("apply"), path}).exitCode, 5);
    }
    // A missing file makes diff exit 5, while apply with no file at all is a usage error and exits
    // 2.
    EXPECT_EQ(cli({QStringLiteral("params"), QStringLiteral("diff"), m_dir.filePath(QStringLiteral("missing.json"))}).exitCode, 5);
    EXPECT_EQ(cli({QStringLiteral("params"), QStringLiteral("apply")}).exitCode, 2);

    // After every refused run, the motor still holds the pole pairs read at the start.
    const QJsonObject now = motorParameters();
    EXPECT_EQ(now.value(QStringLiteral("PolePairNum")).toInt(), polePairs);
    EXPECT_EQ(now.value(QStringLiteral("NominalCurrent")).toInt(), 5);
}

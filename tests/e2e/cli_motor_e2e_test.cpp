// rotavisor-cli on the motor model against the real simulator: what a script sees.
#include "e2e/cli_process.h"
#include "e2e/sim_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>

using rv::test::runCli;
using rv::test::SimProcess;
using rv::test::waitUntil;

namespace {

// Parses the whole text as one JSON document. Text that is not a JSON object yields an empty
// object, so later lookups return defaults and the EXPECTs fail instead of crashing.
QJsonObject jsonOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The rows of a data-log file, each split into its fields; fails on a line without its "\r\n".
QList<QStringList> csvRows(const QString &path, QString *header)
{
    // A file that cannot be opened returns no rows and leaves `header` unchanged, so the callers'
    // size assertions fail.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    QList<QStringList> rows;
    qsizetype start = 0;
    bool first = true;
    // Lines are found by searching for "\r\n" by hand, so a trailing fragment with no terminator
    // is caught. For example, "H\r\n1,2" stores header "H" and then fails on "1,2".
    while (start < all.size()) {
        const qsizetype end = all.indexOf("\r\n", start);
        if (end < 0) {
            ADD_FAILURE() << "incomplete last line: " << all.mid(start).toStdString();
            break;
        }
        const QString line = QString::fromUtf8(all.mid(start, end - start));
        // The first line is the header. It is stored when `header` is given and is never returned
        // as a row, whether or not it is stored.
        if (first && header)
            *header = line;
        else if (!first)
            rows << line.split(QLatin1Char(','));
        first = false;
        // Adding 2 skips the two terminator bytes.
        start = end + 2;
    }
    return rows;
}

QString newestDataLog()
{
    // Logs are looked for in Rotavisor/datalog under ROTAVISOR_DOCUMENTS_DIR. QDir::Time sorts
    // newest first, so the first entry is the latest log. The result is an empty string when there
    // are none.
    const QDir dir(qEnvironmentVariable("ROTAVISOR_DOCUMENTS_DIR") + QStringLiteral("/Rotavisor/datalog"));
    const auto files = dir.entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : files.first().absoluteFilePath();
}

} // namespace

TEST(CliMotor, statusReportsIdentificationParametersAndARuntimeRecord)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({}));
    const auto r = runCli({QStringLiteral("status"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = jsonOf(r.out);
    EXPECT_EQ(o.value(QStringLiteral("link")).toString(), QStringLiteral("bridge"));
    // keys() comes back in string order, which is why "225" is listed before "33".
    EXPECT_EQ(o.value(QStringLiteral("manufacture")).toObject().keys(), (QStringList{QStringLiteral("225"), QStringLiteral("33")}));
    const QJsonObject parameters = o.value(QStringLiteral("parameters")).toObject();
    // The ids the bridge reads: below 256 (a higher id would come back as another's value).
    EXPECT_EQ(parameters.size(), 44);
    EXPECT_FALSE(parameters.contains(QStringLiteral("BrakeResistance")));
    EXPECT_EQ(parameters.value(QStringLiteral("PolePairNum")).toInt(), 21);
    // 2147483647 is the largest 32-bit signed value. toInteger compares the full number rather
    // than a double rounded to int.
    EXPECT_EQ(parameters.value(QStringLiteral("SecondEncDiff")).toInteger(), 2147483647);
    const QJsonObject runtime = o.value(QStringLiteral("runtime")).toObject();
    EXPECT_EQ(runtime.size(), 19);
    // Runtime entries are keyed by numeric ids written as strings, not by names.
    EXPECT_EQ(runtime.value(QStringLiteral("72")).toInt(), 0);
    EXPECT_DOUBLE_EQ(runtime.value(QStringLiteral("1424")).toDouble(), 240); // tenths of a volt
}

TEST(CliMotor, parametersAreWrittenToTheMotorReadBackAndReset)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({}));
    // Values are set by id and read back by name: id 0 is PolePairNum and id 128 is RS. Id 128
    // accepts a fraction, which the integer ids refuse in the test below.
    const auto set = runCli({QStringLiteral("params"), QStringLiteral("set"), QStringLiteral("0=22"), QStringLiteral("128=0.25")});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    const QJsonObject after = jsonOf(runCli({QStringLiteral("params"), QStringLiteral("get"), QStringLiteral("--json")}).out);
    EXPECT_EQ(after.value(QStringLiteral("PolePairNum")).toInt(), 22);
    EXPECT_DOUBLE_EQ(after.value(QStringLiteral("RS")).toDouble(), 0.25);

    // After reset, PolePairNum is back at 21, the value status reports on a fresh simulator.
    EXPECT_EQ(runCli({QStringLiteral("params"), QStringLiteral("reset")}).exitCode, 0);
    const QJsonObject reset = jsonOf(runCli({QStringLiteral("params"), QStringLiteral("get"), QStringLiteral("--json")}).out);
    EXPECT_EQ(reset.value(QStringLiteral("PolePairNum")).toInt(), 21);

    const auto exported = runCli({QStringLiteral("params"), QStringLiteral("export")});
    ASSERT_EQ(exported.exitCode, 0);
    // export prints the path of the file it wrote, so the trimmed stdout is opened directly.
    QFile file(exported.out.trimmed());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("{0: 21, 1: 5, 2: 4500, 3: 1024,"));

    // A set of id 31, a non-numeric value and an unknown params subcommand each exit 2.
    for (const QStringList &bad : {QStringList{QStringLiteral("params"), QStringLiteral("set"), QStringLiteral("31=1")},
                                   QStringList{QStringLiteral("params"), QStringLiteral("set"), QStringLiteral("0=abc")},
                                   QStringList{QStringLiteral("params"), QStringLiteral("frob")}})
        EXPECT_EQ(runCli(bad).exitCode, 2) << bad.join(QLatin1Char(' ')).toStdString();
}

TEST(CliMotor, aSpeedRampTurnsTheMotorAndTheMonitorShowsIt)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({}));
    // The motor must be started before the speed command, and both must succeed before monitoring.
    ASSERT_EQ(runCli({QStringLiteral("start")}).exitCode, 0);
    ASSERT_EQ(runCli({QStringLiteral("run"), QStringLiteral("speed"), QStringLiteral("100")}).exitCode, 0);
    const auto r = runCli({QStringLiteral("monitor"), QStringLiteral("--seconds"), QStringLiteral("1"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One second of --json monitoring is expected to give at least 5 lines. Only the last sample
    // is checked: state 6 and a speed within 1 rpm of 100.
    ASSERT_GE(lines.size(), 5);
    const QJsonObject last = jsonOf(lines.last());
    EXPECT_EQ(last.value(QStringLiteral("state")).toInt(), 6);
    EXPECT_NEAR(last.value(QStringLiteral("speedRpm")).toDouble(), 100.0, 1.0);
    EXPECT_EQ(runCli({QStringLiteral("stop")}).exitCode, 0);
}

TEST(CliMotor, integerParametersTakeOnlyWholeNumbersWithin32Bits)
{
    // Ids below 128 are 32-bit integers on the wire: a value that would be cut or wrapped is
    // refused before anything is sent, naming the parameter.
    const struct
    {
        const char *assignment;
        const char *name;
    } cases[] = {
        {"0=4294967318", "PolePairNum"}, // would wrap to 22
        {"1=5.9", "NominalCurrent"},     // would become 5
        {"2=2147483648", "MaxSpeedRpm"},
        {"3=-2147483649", "EncoderPpr"},
        {"17=NaN", "GearRatio"},
        {"17=1e300", "GearRatio"},
    };
    // Each assignment exits 2, and stderr names the parameter by its name, not only by its id.
    for (const auto &c : cases) {
        const auto r = runCli({QStringLiteral("params"), QStringLiteral("set"), QString::fromLatin1(c.assignment)});
        EXPECT_EQ(r.exitCode, 2) << c.assignment;
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.name))) << c.assignment << ": " << r.err.toStdString();
    }
}

TEST(CliMotor, aPositionTargetIsInTheRevolutionTheMotorIsIn)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({}));
    ASSERT_EQ(runCli({QStringLiteral("start")}).exitCode, 0);
    // Several output revolutions away from 0.
    ASSERT_EQ(runCli({QStringLiteral("run"), QStringLiteral("speed"), QStringLiteral("600")}).exitCode, 0);
    // Runs monitor for the given extra arguments and returns positionRad from the last JSON line.
    // It returns NaN when there is no output, which makes every comparison below fail.
    const auto lastPosition = [](const QStringList &extra) {
        const auto r = runCli(QStringList{QStringLiteral("monitor"), QStringLiteral("--json")} + extra);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return lines.isEmpty() ? std::nan("") : jsonOf(lines.last()).value(QStringLiteral("positionRad")).toDouble();
    };
    (void)lastPosition({QStringLiteral("--seconds"), QStringLiteral("1")});
    ASSERT_EQ(runCli({QStringLiteral("run"), QStringLiteral("speed"), QStringLiteral("0")}).exitCode, 0);
    const double before = lastPosition({QStringLiteral("--seconds"), QStringLiteral("0.5")});
    // More than 4 revolutions means more than 8π ≈ 25.13 rad. The revolution start is then well
    // away from 0, so a target taken as an absolute angle would miss by whole turns.
    ASSERT_GT(before, 4 * 2 * M_PI);

    ASSERT_EQ(runCli({QStringLiteral("run"), QStringLiteral("position"), QStringLiteral("90"), QStringLiteral("--ms"),
                      QStringLiteral("200")})
                  .exitCode,
              0);
    const double after = lastPosition({QStringLiteral("--seconds"), QStringLiteral("1.5")});
    // Worked example: before = 30 rad gives 30 / 6.283 = 4.77, floor 4, so the revolution starts
    // at 25.13 rad. The 90° target is π/2, so after is expected near 26.70 within 0.1.
    const double revolutionStart = std::floor(before / (2 * M_PI)) * 2 * M_PI;
    EXPECT_NEAR(after, revolutionStart + M_PI / 2, 0.1) << "before " << before;
    EXPECT_EQ(runCli({QStringLiteral("stop")}).exitCode, 0);
}

TEST(CliMotor, aFaultedMotorRefusesToStartUntilAcknowledged)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--fault"), QStringLiteral("4")}));
    EXPECT_EQ(runCli({QStringLiteral("start")}).exitCode, 4);
    EXPECT_EQ(runCli({QStringLiteral("ack")}).exitCode, 0);
    EXPECT_EQ(runCli({QStringLiteral("start")}).exitCode, 0);
}

TEST(CliMotor, recordWritesEverySampleOnceAndInOrder)
{
    SimProcess sim;
    // At 2000 Hz, a 3-second recording prints two lines: the log's path, then "N rows" with N
    // equal to the data rows read back.
    ASSERT_TRUE(sim.start({QStringLiteral("--datalog-hz"), QStringLiteral("2000")}));
    ASSERT_EQ(runCli({QStringLiteral("start")}).exitCode, 0);
    ASSERT_EQ(runCli({QStringLiteral("run"), QStringLiteral("speed"), QStringLiteral("100")}).exitCode, 0);
    const auto r = runCli({QStringLiteral("record"), QStringLiteral("--seconds"), QStringLiteral("3")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList out = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 2);
    QString header;
    const auto rows = csvRows(out[0], &header);
    EXPECT_EQ(header, QStringLiteral("IA,IB,IQ,IQRef,ID,IDRef,EElAngle,ESpeed,Position"));
    EXPECT_EQ(out[1], QStringLiteral("%1 rows").arg(rows.size()));
    // At least 1600 rows, in whole groups of 16, because rows arrive 16 to a packet.
    ASSERT_GE(rows.size(), 16 * 100);
    EXPECT_EQ(rows.size() % 16, 0);

    // Every sixteenth row carries the position; at a steady speed it advances by the same step
    // from packet to packet, so a lost or repeated packet shows as a step twice as long or none.
    QList<double> positions;
    for (int i = 0; i < rows.size(); ++i) {
        // Row 15 of each group (15, 31, 47, …) has a ninth field, the position; every other row
        // has 8.
        ASSERT_EQ(rows[i].size(), i % 16 == 15 ? 9 : 8) << "row " << i;
        if (i % 16 == 15)
            positions << rows[i][8].toDouble();
    }
    // The step between the first two packets is the reference. Each later step must be within 5%
    // of it, so a dropped packet (about 2×) or a repeated one (0) fails.
    const double step = positions[1] - positions[0];
    ASSERT_GT(step, 0.0);
    for (int i = 1; i < positions.size(); ++i)
        ASSERT_NEAR(positions[i] - positions[i - 1], step, step * 0.05) << "packet " << i;
}

TEST(CliMotor, aKilledRecordingLeavesOnlyCompleteLines)
{
    SimProcess sim;
    // A faster rate, and a 60-second recording started as a QProcess rather than through runCli,
    // so it can be killed partway through.
    ASSERT_TRUE(sim.start({QStringLiteral("--datalog-hz"), QStringLiteral("5500")}));
    const QString before = newestDataLog();
    QProcess cli;
    cli.start(QStringLiteral(RV_BINARY_DIR "/src/cli/rotavisor-cli"), {QStringLiteral("record"), QStringLiteral("--seconds"), QStringLiteral("60")});
    ASSERT_TRUE(cli.waitForStarted());
    QString path;
    // Waits up to 30000 ms for a log that differs from the one present before start and exceeds
    // 200000 bytes, so the kill lands while rows are being written.
    ASSERT_TRUE(waitUntil([&] {
        path = newestDataLog();
        return path != before && !path.isEmpty() && QFileInfo(path).size() > 200000;
    }, 30000));
    ::kill(static_cast<pid_t>(cli.processId()), SIGKILL);
    cli.waitForFinished();
    const auto rows = csvRows(path, nullptr);
    ASSERT_FALSE(rows.isEmpty());
    // Every row kept still has 8 or 9 fields, matching its position in its group of 16.
    for (int i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i].size(), i % 16 == 15 ? 9 : 8) << "row " << i;
}

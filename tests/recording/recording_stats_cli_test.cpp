// rotavisor-cli stats on a small recording, as a script would use it.
#include "e2e/cli_process.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

using rv::test::runCli;

namespace {

// Four rows (two with Position) and one malformed line (5).
const QString kFixture = QStringLiteral(RV_TEST_FIXTURES "/recording/fixtures/short-run.csv");

TEST(StatsCommand, jsonGivesCountsAndFiguresPerSignalWithGapsLeftOut)
{
    // --json comes before the command name.
    const auto r = runCli({QStringLiteral("--json"), QStringLiteral("stats"), kFixture});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(r.out);
    EXPECT_EQ(root.value(QStringLiteral("rows")).toInteger(), 4);
    EXPECT_EQ(root.value(QStringLiteral("malformed")).toInteger(), 1);
    const QJsonObject sig = root.value(QStringLiteral("signals")).toObject();
    // Position has only two values, 10 and 12, so its mean is 11 and its rms is sqrt((100 + 144) /
    // 2) = sqrt(122).
    const struct { const char *name; double min, max, mean, rms; } cases[] = {
        {"IA", -1.0, 3.0, 1.0, std::sqrt(3.0)},
        {"Position", 10.0, 12.0, 11.0, std::sqrt(122.0)}, // two values, not four with zeros
        {"IC", -3.0, 1.0, -1.0, std::sqrt(3.0)},
        {"ESpeed", 100.0, 130.0, 115.0, std::sqrt((100.0 * 100 + 110 * 110 + 120 * 120 + 130 * 130) / 4)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject s = sig.value(QString::fromLatin1(c.name)).toObject();
        // Min and max are sample values and must match exactly.
        EXPECT_EQ(s.value(QStringLiteral("min")).toDouble(), c.min);
        EXPECT_EQ(s.value(QStringLiteral("max")).toDouble(), c.max);
        // Mean and rms come from sums, so they are compared with EXPECT_DOUBLE_EQ, which allows a
        // few units in the last place.
        EXPECT_DOUBLE_EQ(s.value(QStringLiteral("mean")).toDouble(), c.mean);
        EXPECT_DOUBLE_EQ(s.value(QStringLiteral("rms")).toDouble(), c.rms);
    }
    // The computed IC is flagged as computed in the JSON.
    EXPECT_TRUE(sig.value(QStringLiteral("IC")).toObject().value(QStringLiteral("computed")).toBool());
    // Ten signals: the file's nine plus the computed IC.
    EXPECT_EQ(sig.size(), 10);
}

TEST(StatsCommand, textHasTheCountsTheMalformedLineAndARowPerSignal)
{
    const auto r = runCli({QStringLiteral("stats"), kFixture});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    // First line: the counts of rows and malformed lines.
    EXPECT_EQ(lines.at(0), QStringLiteral("4 rows, 1 malformed"));
    // The malformed summary uses the same wording as the reader's summary.
    EXPECT_EQ(lines.at(1), QStringLiteral("1 malformed line (line 5)"));
    // Picks the line that starts with "Position " and splits it on spaces into name, min, max,
    // mean and rms.
    const QStringList position = lines.filter(QRegularExpression(QStringLiteral("^Position "))).value(0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    EXPECT_EQ(position, (QStringList{QStringLiteral("Position"), QStringLiteral("10"), QStringLiteral("12"),
                                     QStringLiteral("11"), QString::number(std::sqrt(122.0), 'g', 7)}));
    // The computed signal's row carries a "(computed)" mark.
    EXPECT_EQ(lines.filter(QStringLiteral("IC (computed)")).size(), 1);
}

TEST(StatsCommand, filesItCannotSumUpAreRefusedWithTheReason)
{
    QTemporaryDir dir;
    const QString headerless = dir.filePath(QStringLiteral("rows-only.csv"));
    QFile f(headerless);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two rows and no header line: the first line is numbers, which the reader treats as no
    // header.
    f.write("1.0,2.0,0.5,0.5,0.0,0.0,1.5,100.0,10.0\r\n3.0,-2.0,0.5,0.5,0.0,0.0,1.6,110.0\r\n");
    f.close();
    // A missing file argument exits with 2 and the usage text. An unreadable file and a file
    // without a header both exit with 5, each with its own reason on stderr.
    const struct { QStringList args; int exitCode; const char *says; } cases[] = {
        {{QStringLiteral("stats")}, 2, "stats FILE"},
        {{QStringLiteral("stats"), QStringLiteral("/nonexistent/run.csv")}, 5, "cannot open"},
        {{QStringLiteral("stats"), headerless}, 5, "no header"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says);
        const auto r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says))) << qPrintable(r.err);
    }
}

} // namespace

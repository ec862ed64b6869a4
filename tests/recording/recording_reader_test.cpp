// Reading data-log files: rows with and without the 32-bit signals, damaged lines, line ends,
// empty and headerless files; and writing a range back out in the same format.
#include "recording/recording.h"
#include "recording/recording_export.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <random>

using rv::Recording;
using rv::RecordingStatus;

namespace {

// Header of the nine signals, matching the format that the export must write back.
const QByteArray kHeader = "IA,IB,IQ,IQRef,ID,IDRef,EElAngle,ESpeed,Position\r\n";
const QByteArray kFull = "1.5,-0.25,0.5,0.5,0.0,0.0,3.0,120.0,10.0\r\n";  // with Position
const QByteArray kShort = "2.0,1.0,0.5,0.5,0.0,0.0,3.1,121.0\r\n";         // without

// All calls share one file in a static temporary directory that lives until the program ends.
// Truncate makes each case overwrite the previous one before reading it back.
Recording readBytes(const QByteArray &bytes)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("case.csv"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    f.close();
    return rv::readRecording(path);
}

// Looks a series up by name. A missing name gives a static empty vector, so the returned reference
// stays valid and comparisons simply fail.
const std::vector<double> &values(const Recording &r, const char *name)
{
    static const std::vector<double> none;
    const int i = r.indexOf(QString::fromLatin1(name));
    return i < 0 ? none : r.series[std::size_t(i)].values;
}

// One input file with its expected status, row count, malformed count and reported malformed line
// numbers.
struct ParseCase
{
    const char *what;
    QByteArray content;
    RecordingStatus status;
    qint64 rows;
    qint64 malformed;
    QList<qint64> malformedLines;
};

TEST(RecordingReader, readsRowsCountsDamageAndSaysWhatIsWrongWithTheFile)
{
    // The same three lines, with every CRLF turned into LF.
    const QByteArray lf = QByteArray(kHeader + kFull + kShort).replace("\r\n", "\n");
    // Drops kShort's final CRLF, so the last row ends at the end of the file.
    const QByteArray cut = kHeader + kFull + kShort.left(kShort.size() - 2);
    const std::vector<ParseCase> cases = {
        {"rows with 9 and 8 values", kHeader + kFull + kShort + kShort, RecordingStatus::Ok, 3, 0, {}},
        {"LF line ends", lf, RecordingStatus::Ok, 2, 0, {}},
        {"no line end after the last row", cut, RecordingStatus::Ok, 2, 0, {}},
        {"header only", kHeader, RecordingStatus::Ok, 0, 0, {}},
        {"damaged lines between good rows",
         kHeader + kFull + "1.0,2.0,3.0\r\n" + kShort + "1,2,3,4,5,6,7,8,9,10\r\n" + "abc,1,2,3,4,5,6,7\r\n"
             + "1.0,,0.5,0.5,0.0,0.0,3.0,120.0\r\n" + "\r\n" + "nan,1.0,0.5,0.5,0.0,0.0,3.0,120.0\r\n"
             + "1.0x,1.0,0.5,0.5,0.0,0.0,3.0,120.0\r\n" + kFull,
         RecordingStatus::Ok, 3, 7, {3, 5, 6, 7, 8}},
        {"half a row at the end", kHeader + kFull + "1.0,2.0,0.5", RecordingStatus::Ok, 1, 1, {3}},
        {"0-byte file", QByteArray(), RecordingStatus::Empty, 0, 0, {}},
        {"only line ends", "\r\n\r\n", RecordingStatus::Empty, 0, 0, {}},
        {"numbers where the header belongs", kFull + kShort, RecordingStatus::NoHeader, 0, 0, {}},
        {"header with an empty name", "IA,,IB\r\n1.0,2.0,3.0\r\n", RecordingStatus::NoHeader, 0, 0, {}},
        {"byte-order marks before a header that follows blank lines", "\r\n\xEF\xBB\xBF\xEF\xBB\xBF" + kHeader + kFull,
         RecordingStatus::Ok, 1, 0, {}},
        {"only byte-order marks after blank lines", "\n\n\xEF\xBB\xBF\xEF\xBB\xBF", RecordingStatus::Empty, 0, 0, {}},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.what);
        const Recording r = readBytes(c.content);
        EXPECT_EQ(r.status, c.status) << qPrintable(r.problem);
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.malformed, c.malformed);
        EXPECT_EQ(r.malformedLines, c.malformedLines);
        // Any status other than Ok must come with a reason text.
        if (c.status != RecordingStatus::Ok) {
            EXPECT_FALSE(r.problem.isEmpty());
        }
        // Every series, including the computed one, holds exactly one value per row, with gaps
        // kept as entries.
        for (const auto &s : r.series)
            EXPECT_EQ(qint64(s.values.size()), r.rows) << qPrintable(s.name);
    }
}

TEST(RecordingReader, rowsWithoutThe32BitSignalsAreGapsThereOnlyAndIcIsComputed)
{
    const Recording r = readBytes(kHeader + kFull + kShort + kFull);
    ASSERT_TRUE(r.ok());
    // fileSignals lists the file's own columns in order, without the computed IC, so joining them
    // rebuilds the header line.
    EXPECT_EQ(r.fileSignals.join(QLatin1Char(',')) + QStringLiteral("\r\n"), QString::fromLatin1(kHeader));
    const auto &position = values(r, "Position");
    ASSERT_EQ(position.size(), 3u);
    EXPECT_EQ(position[0], 10.0);
    EXPECT_TRUE(std::isnan(position[1])); // a gap, not a zero
    EXPECT_EQ(position[2], 10.0);
    EXPECT_EQ(values(r, "ESpeed"), (std::vector<double>{120.0, 121.0, 120.0}));

    const int ic = r.indexOf(QStringLiteral("IC"));
    ASSERT_GE(ic, 0);
    EXPECT_TRUE(r.series[std::size_t(ic)].computed);
    EXPECT_FALSE(r.series[std::size_t(r.indexOf(QStringLiteral("IA")))].computed);
    // IC is the negated sum of IA and IB: -(1.5 - 0.25) = -1.25 for kFull and -(2.0 + 1.0) = -3.0
    // for kShort.
    EXPECT_EQ(r.series[std::size_t(ic)].values, (std::vector<double>{-1.25, -3.0, -1.25}));
}

TEST(RecordingReader, malformedLinesAreSummedUpInOneLine)
{
    QByteArray content = kHeader;
    for (int i = 0; i < 8; ++i)
        content += kFull + "x\r\n";
    const Recording r = readBytes(content);
    EXPECT_EQ(r.malformed, 8);
    EXPECT_EQ(r.malformedSummary(), QStringLiteral("8 malformed lines (line 3, 5, 7, 9, 11, …)"));
    // A recording without malformed lines has an empty summary.
    EXPECT_EQ(readBytes(kHeader + kFull).malformedSummary(), QString());
}

TEST(RecordingReader, missingFileIsUnreadableNotACrash)
{
    const Recording r = rv::readRecording(QStringLiteral("/nonexistent/log2024-01-01T00:00:00.000.csv"));
    EXPECT_EQ(r.status, RecordingStatus::Unreadable);
    // The reason names the path that could not be read.
    EXPECT_TRUE(r.problem.contains(QStringLiteral("/nonexistent/")));
}

// A file of several read blocks, with values of every text form the writer prints.
QByteArray generated(int rows)
{
    // A fixed seed makes the file, and any failure, the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-50.0, 50.0);
    QByteArray out = kHeader;
    for (int i = 0; i < rows; ++i) {
        // Every sixteenth row carries the ninth value, as in the real format.
        const int n = i % 16 == 15 ? 9 : 8;
        for (int k = 0; k < n; ++k) {
            if (k)
                out += ',';
            // Column 4 takes the whole numbers 0 to 6 and column 5 values scaled by 1e-9, so both
            // short and exponent text forms appear. Seventeen significant digits let each double
            // read back bit for bit.
            const double v = k == 4 ? double(i % 7) : k == 5 ? value(rng) * 1e-9 : value(rng);
            out += QByteArray::number(v, 'g', 17);
        }
        out += "\r\n";
    }
    return out;
}

TEST(RecordingExport, anExportedRangeReadsBackAsTheSameSamples)
{
    const Recording whole = readBytes(generated(40000)); // about 3 MB: rows cross read blocks
    ASSERT_TRUE(whole.ok());
    ASSERT_EQ(whole.rows, 40000);
    ASSERT_EQ(whole.malformed, 0);
    QTemporaryDir dir;
    // {39990, 50000} runs past the end and is cut to 40000 rows; {15, 16} is the single first row
    // that holds Position; {7, 7} exports a header with no rows.
    const struct { qint64 from, to; } ranges[] = {{0, 40000}, {1234, 5678}, {15, 16}, {39990, 50000}, {7, 7}};
    for (const auto &range : ranges) {
        SCOPED_TRACE(range.from);
        const QString path = dir.filePath(QStringLiteral("part.csv"));
        QString error;
        ASSERT_TRUE(rv::exportRecordingRange(whole, range.from, range.to, path, &error)) << qPrintable(error);
        const Recording part = rv::readRecording(path);
        ASSERT_TRUE(part.ok());
        const qint64 to = std::min<qint64>(range.to, whole.rows);
        ASSERT_EQ(part.rows, to - range.from);
        EXPECT_EQ(part.fileSignals, whole.fileSignals);
        ASSERT_EQ(part.series.size(), whole.series.size());
        for (std::size_t s = 0; s < whole.series.size(); ++s) {
            for (qint64 i = 0; i < part.rows; ++i) {
                const double a = whole.series[s].values[std::size_t(range.from + i)];
                const double b = part.series[s].values[std::size_t(i)];
                // NaN never equals NaN, so two gaps count as the same sample through isnan.
                ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << s << " row " << i;
            }
        }
    }
}

TEST(RecordingExport, theExportKeepsTheWritersLineForm)
{
    const Recording r = readBytes(kHeader + kFull + kShort);
    // A row without Position goes out with eight values, not with an empty ninth field.
    EXPECT_EQ(rv::recordingRangeCsv(r, 0, 2), kHeader + kFull + kShort);
    // A range that skips the first row still starts with the header.
    EXPECT_EQ(rv::recordingRangeCsv(r, 1, 2), kHeader + kShort);
}

} // namespace

/*
 * Runs the data-log writer as a child process, lets it stream rows for a while, then kills it
 * outright and checks the file it left behind. The child is started with a temporary documents
 * folder, and the test waits until exactly one log file has grown past a size threshold. It
 * records whether the child was still running before killing it, so an early exit is told apart
 * from the kill. The file must then hold the header and whole 16-row packets, every line ending in
 * CRLF, with nine numeric fields on every sixteenth row and eight on the others.
 */
#include "common/number.h"
#include "logging/datalog_codec.h"
#include "logging/datalogger.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

// A writer killed in the middle of a stream must leave a file of whole lines: the header, then
// whole packets of sixteen rows, the last row of each with the position.
TEST(DataLoggerKill, killedWriterLeavesOnlyWholePacketsOfCompleteLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The helper receives the temporary folder as its documents path.
    child.start(QStringLiteral(RV_DATALOG_KILL_HELPER), {dir.path()});
    ASSERT_TRUE(child.waitForStarted(10000));

    const QDir folder(dir.path() + QStringLiteral("/Rotavisor/datalog"));
    QString path;
    // 160000 bytes. With rows well over ten bytes each, that comes to several hundred rows before
    // the kill.
    constexpr qint64 kEnoughBytes = 100 * 16 * 100; // some hundred packets
    const bool streaming = rv::test::waitUntil(
        [&] {
            const QStringList files = folder.entryList(QDir::Files);
            // Exactly one file is expected, and its path is kept for the checks after the kill.
            if (files.size() != 1)
                return false;
            path = folder.filePath(files.front());
            return QFileInfo(path).size() > kEnoughBytes;
        },
        60000);
    // Read before the kill. Once the child has been killed it is no longer running, so this is the
    // only point where an early exit can still be seen.
    const bool stillRunning = child.state() == QProcess::Running;
    child.kill(); // SIGKILL: no chance to finish a line
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_TRUE(streaming) << "the writer did not get going (exit code " << child.exitCode() << ")";
    ASSERT_TRUE(stillRunning) << "the writer ended before it was killed";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // A file that ended mid-line would fail here before any row is counted.
    ASSERT_TRUE(content.endsWith("\r\n"));
    QList<QByteArray> lines = content.split('\n');
    // Splitting on '\n' leaves an empty element after the final CRLF, and removing it leaves only
    // real lines, each still ending in '\r'.
    lines.removeLast(); // after the final line break
    ASSERT_EQ(lines.front(), QByteArray("IA,IB,IQ,IQRef,ID,IDRef,EElAngle,ESpeed,Position\r"));
    const qsizetype rows = lines.size() - 1;
    EXPECT_GT(rows, 16 * 50);
    // A count that is not a multiple of 16 means a packet was only partly written.
    EXPECT_EQ(rows % 16, 0) << "a packet was cut: " << rows << " rows";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        ASSERT_TRUE(line.endsWith('\r')) << "line " << i;
        line.chop(1);
        const QList<QByteArray> fields = line.split(',');
        // Row index i-1 counts from zero within the data, so rows 15, 31 and so on must carry the
        // extra position field.
        ASSERT_EQ(fields.size(), (i - 1) % 16 == 15 ? 9 : 8) << "line " << i << ": " << line.toStdString();
        for (const QByteArray &f : fields) {
            const auto n = rv::Number::parse(QString::fromLatin1(f));
            ASSERT_TRUE(n && n->isReal()) << "line " << i << ": " << line.toStdString();
        }
    }
}

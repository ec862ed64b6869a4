/*
 * Tests the data-log writer against a temporary documents folder, a manual clock and a preferences
 * file. Covered are file and folder naming, the header line, the text form of values in rows, one
 * file per run, what happens when the file cannot be created, sharing and mailing log files, and
 * ending a recording when the disk fills. The fixture points the recording platform services at
 * the temporary folder and resets the debug log, so each test can compare the exact messages the
 * logger reported through `logLines`. `FileSizeLimit` lowers the process's file-size limit for the
 * span of one scope to simulate a full disk.
 */
#include "common/clock.h"
#include "common/platform_services.h"
#include "common/preferences.h"
#include "logging/datalogger.h"
#include "logging/debuglogger.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>

using rv::DataLogger;
using rv::DebugLogger;

namespace {

// Header for the fixed nine-signal configuration, with CRLF line endings like every row.
const QByteArray kHeader = "IA,IB,IQ,IQRef,ID,IDRef,EElAngle,ESpeed,Position\r\n";

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // The placeholder differs from any expected content, including an empty file, so a missing
    // file cannot pass as empty.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

class DataLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        services.documents = dir.path();
        // Events are drained before the debug log is reset and cleared, so anything still queued
        // is handled before this test starts counting messages.
        rv::test::drainEvents();
        DebugLogger::resetLevel(rv::LogLevel::Info);
        DebugLogger::clear();
    }
    void TearDown() override { rv::test::drainEvents(); }

    QString folder() const { return dir.path() + QStringLiteral("/Rotavisor/datalog"); }

    QStringList logLines()
    {
        // Draining first delivers queued log records. Each record is then formatted as level,
        // colon and message, such as "W:LOG file not existed([])".
        rv::test::drainEvents();
        QStringList out;
        for (const auto &r : DebugLogger::logMsgs())
            out << r.level + QLatin1Char(':') + r.msg;
        return out;
    }

    QTemporaryDir dir;
    rv::RecordingPlatformServices services;
    rv::ManualClock clock; // wall time 2024-03-05 14:07:09.123
    rv::Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
};

} // namespace

TEST(DataLoggerNames, folderAndFileNameFollowTheDocumentsPathsSeparator)
{
    struct Case
    {
        QString documents;
        QDateTime time;
        QString folder;
        QString name;
    };
    const QDateTime t1(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    const QDateTime t2(QDate(987, 1, 2), QTime(3, 4, 5, 6));
    const std::vector<Case> cases{
        {"/home/u/Documents", t1, "/home/u/Documents/Rotavisor/datalog", "log2024-03-05T14:07:09.123.csv"},
        {"/home/u/Documents", t2, "/home/u/Documents/Rotavisor/datalog", "log0987-01-02T03:04:05.006.csv"},
        {"D:\\Users\\u\\Documents", t1, "D:\\Users\\u\\Documents\\Rotavisor\\datalog", "log2024-03-05T14.07.09.123.csv"},
        {"D:/Users/u\\Documents", t2, "D:/Users/u\\Documents\\Rotavisor\\datalog", "log0987-01-02T03.04.05.006.csv"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DataLogger::folderPath(c.documents), c.folder);
        // The separator is chosen by whether the documents path contains a backslash. The mixed
        // path "D:/Users/u\\Documents" therefore gets backslashes, and its time colons become
        // dots.
        EXPECT_EQ(DataLogger::fileName(c.time, c.documents.contains(QLatin1Char('\\'))), c.name);
    }
}

TEST(DataLoggerNames, headerLineNamesTheConfiguredSignalsInOrder)
{
    EXPECT_EQ(DataLogger::headerLine(rv::fixedDataLogConfig()).toUtf8(), kHeader);
    // An id with no name still takes a column, which leaves an empty field before the line end.
    EXPECT_EQ(DataLogger::headerLine({2648, 88, 12345}), QStringLiteral("Position,Speed,\r\n"));
}

TEST_F(DataLoggerTest, createWritesTheHeaderIntoATimeNamedFileAndEachPacketIsOnDiskWhenLogReturns)
{
    DataLogger logger(services, &prefs, &clock);
    EXPECT_FALSE(logger.opened());
    ASSERT_TRUE(logger.create(DataLogger::headerLine(rv::fixedDataLogConfig())));
    EXPECT_TRUE(logger.opened());
    EXPECT_EQ(logger.logPath(), folder() + QStringLiteral("/log2024-03-05T14:07:09.123.csv"));
    EXPECT_EQ(readAll(logger.logPath()), kHeader);

    // A packet as the decoder gives it, with values whose text forms differ: integral reals,
    // negatives, tiny and huge magnitudes, a shortest round-trip tail.
    rv::DataLogSamples packet{
        {0.0, -0.0, 165.0, -165.0, 0.1, 1e-7, 1e21, 0.09099999815225601},
        {1.5, -2.25, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 6.283185307179586},
    };
    // The rows show the expected text forms: integral reals keep ".0", negative zero keeps its
    // sign, small and large magnitudes use exponents such as "1e-7" and "1e+21", and other values
    // keep their shortest round-trip digits.
    logger.log(packet);
    const QByteArray rows1 = "0.0,-0.0,165.0,-165.0,0.1,1e-7,1e+21,0.09099999815225601\r\n"
                             "1.5,-2.25,3.0,4.0,5.0,6.0,7.0,8.0,6.283185307179586\r\n";
    EXPECT_EQ(readAll(logger.logPath()), kHeader + rows1);

    // The caller reuses its list for the next packet; what was written stays as it was.
    packet.resize(1);
    packet[0] = {-1e-6, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 1234567.5};
    logger.log(packet);
    // -1e-6 is written as "-0.000001" rather than in exponent form, unlike 1e-7 above.
    EXPECT_EQ(readAll(logger.logPath()), kHeader + rows1 + "-0.000001,2.0,2.0,2.0,2.0,2.0,2.0,1234567.5\r\n");

    logger.log({}); // an empty packet adds nothing
    // The header and three rows make four line endings, so the empty packet wrote nothing.
    EXPECT_EQ(readAll(logger.logPath()).count("\r\n"), 4);
}

TEST_F(DataLoggerTest, decodedPacketOfSixteenSamplesBecomesSixteenLinesInOneAppend)
{
    QByteArray payload;
    for (int s = 0; s < 16; ++s) {
        for (int i = 0; i < 8; ++i) {
            // Each 16-bit value is the byte s then 0, which gives raw s. With raw*0.5, sample 1
            // shows 0.5 and sample 15 shows 7.5.
            payload.append(static_cast<char>(s));
            payload.append('\0');
        }
        if (s == 15)
            payload.append(QByteArray("\x00\x00\x01\x00", 4)); // 65536
    }
    const auto decoded = rv::decodeDataLogPacket(rv::fixedDataLogConfig(), payload,
                                                 [](int id, std::int64_t raw) { return id == 2648 ? raw / 65536.0 : raw * 0.5; });
    ASSERT_TRUE(decoded.ok());

    DataLogger logger(services, &prefs, &clock);
    ASSERT_TRUE(logger.create(DataLogger::headerLine(rv::fixedDataLogConfig())));
    logger.log(decoded.samples);
    const QList<QByteArray> lines = readAll(logger.logPath()).split('\n');
    ASSERT_EQ(lines.size(), 1 + 16 + 1); // header, rows, nothing after the last "\r\n"
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_EQ(lines[1], "0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0\r");
    EXPECT_EQ(lines[2], "0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5\r");
    EXPECT_EQ(lines[16], "7.5,7.5,7.5,7.5,7.5,7.5,7.5,7.5,1.0\r");
}

TEST_F(DataLoggerTest, eachRunGetsItsOwnFileAndRowsFollowTheLatest)
{
    DataLogger logger(services, &prefs, &clock);
    // Logging before any create writes nothing and does not even create the folder.
    logger.log({{1.0}}); // before any file: nothing, nowhere
    EXPECT_FALSE(QDir(folder()).exists());

    ASSERT_TRUE(logger.create("H\r\n"));
    const QString first = logger.logPath();
    logger.log({{1.0}});
    // 14:07:09.123 plus 61.001 s gives 14:08:10.124, so the second run gets a new file name.
    clock.advanceMs(61'001);
    ASSERT_TRUE(logger.create("H\r\n"));
    const QString second = logger.logPath();
    logger.log({{2.0}});

    EXPECT_EQ(second, folder() + QStringLiteral("/log2024-03-05T14:08:10.124.csv"));
    EXPECT_EQ(readAll(first), "H\r\n1.0\r\n");
    EXPECT_EQ(readAll(second), "H\r\n2.0\r\n");
}

TEST_F(DataLoggerTest, startingAgainWithinTheSameMillisecondAppendsWithoutASecondHeader)
{
    DataLogger logger(services, &prefs, &clock);
    ASSERT_TRUE(logger.create("H\r\n"));
    logger.log({{1.0}});
    // The clock has not moved, so the second create maps to the same file name, and the file is
    // appended to without another header.
    ASSERT_TRUE(logger.create("H\r\n"));
    logger.log({{2.0}});
    EXPECT_EQ(readAll(logger.logPath()), "H\r\n1.0\r\n2.0\r\n");
}

TEST_F(DataLoggerTest, failedCreateLeavesOpenedFalseAndSaysWhy)
{
    // A plain file where the data-log folder belongs.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Rotavisor")));
    // A plain file at the folder's path makes creating the folder fail.
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    DataLogger logger(services, &prefs, &clock);
    EXPECT_FALSE(logger.create("H\r\n"));
    EXPECT_FALSE(logger.opened());
    const QString path = folder() + QStringLiteral("/log2024-03-05T14:07:09.123.csv");
    // The intended path is reported even though nothing was opened.
    EXPECT_EQ(logger.logPath(), path);
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("E:Exception encountered while creating LOG file(") + path
                                      + QStringLiteral("),error: cannot create the folder ") + folder()});
    logger.log({{1.0}});
    // The blocking file is still empty, so the row after the failed create went nowhere.
    EXPECT_EQ(readAll(folder()), QByteArray());
}

TEST_F(DataLoggerTest, failedCreateAfterARunStopsRowsGoingToTheEarlierFile)
{
    DataLogger logger(services, &prefs, &clock);
    ASSERT_TRUE(logger.create("H\r\n"));
    const QString earlier = logger.logPath();
    // Draining and then clearing drops the messages of the first create, so only the failure
    // remains for the check below.
    logLines();
    DebugLogger::clear();

    // Something that cannot be opened as a file under the next run's name.
    clock.advanceMs(1);
    const QString next = folder() + QStringLiteral("/log2024-03-05T14:07:09.124.csv");
    // A directory at that exact file name cannot be opened for writing.
    ASSERT_TRUE(QDir().mkpath(next));

    EXPECT_FALSE(logger.create("H\r\n"));
    EXPECT_FALSE(logger.opened());
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("E:Exception encountered while creating LOG file(") + next
                                    + QStringLiteral("),error: ")))
        << lines[0].toStdString();
    logger.log({{1.0}});
    // Once the create has failed, rows must not fall back to the file of the earlier run.
    EXPECT_EQ(readAll(earlier), "H\r\n");
}

TEST_F(DataLoggerTest, withoutADocumentsFolderNoFileIsStarted)
{
    struct NoDocuments : rv::RecordingPlatformServices
    {
        QString documentsPath() const override { return QString(); }
    } noDocuments;
    DataLogger logger(noDocuments, &prefs, &clock);
    EXPECT_FALSE(logger.create("H\r\n"));
    EXPECT_FALSE(logger.opened());
    EXPECT_TRUE(logger.logPath().isEmpty());
    // With no documents folder there is no path, so the message's parentheses are empty.
    EXPECT_EQ(logLines(), QStringList{"E:Exception encountered while creating LOG file(),error: the documents folder is unknown"});
}

TEST_F(DataLoggerTest, shareOffersAllFilesAndLogsTheOutcome)
{
    DataLogger logger(services, &prefs, &clock);
    const QStringList paths{"/d/a.csv", "/d/b.csv"};

    // An empty list offers nothing and only logs a warning.
    logger.share({});
    EXPECT_TRUE(services.shares.empty());
    EXPECT_EQ(logLines(), QStringList{"W:LOG file not existed([])"});
    DebugLogger::clear();

    logger.share(paths);
    ASSERT_EQ(services.shares.size(), 1u);
    EXPECT_EQ(services.shares[0].paths, paths);
    EXPECT_EQ(services.shares[0].text, QStringLiteral("Share LOG File"));
    // The outcome is logged after the share call returns, so the test waits for the message.
    ASSERT_TRUE(rv::test::waitUntil([] { return !DebugLogger::logMsgs().empty(); }));
    EXPECT_EQ(logLines(), QStringList{"I:LOG files shared successfully([/d/a.csv, /d/b.csv])"});
    DebugLogger::clear();

    services.shareOk = false;
    logger.share({paths[1]});
    ASSERT_TRUE(rv::test::waitUntil([] { return !DebugLogger::logMsgs().empty(); }));
    // `shareOk` false makes the recorded share fail, and its reason "refused" is passed through
    // into the error message.
    EXPECT_EQ(logLines(), QStringList{"E:Error encountered while sharing LOG files([/d/b.csv]), error: refused"});
}

TEST_F(DataLoggerTest, mailNeedsThisRunsFileAndGoesToTheSupportAddressAsBlindCopy)
{
    const QStringList chosen{"/d/b.csv", "/d/a.csv"};
    {
        DataLogger logger(services, &prefs, &clock);
        logger.sendMail(chosen); // chosen files exist or not, this run has no file yet
        EXPECT_TRUE(services.mails.empty());
        EXPECT_EQ(logLines(), QStringList{"W:LOG file not existed([/d/b.csv, /d/a.csv])"});
    }

    prefs.setString(QString::fromLatin1(DataLogger::kSupportMailKey), QStringLiteral("service@rotavisor.example"));
    DataLogger logger(services, &prefs, &clock);
    ASSERT_TRUE(logger.create("H\r\n"));
    clock.advanceMs(2500);
    logger.sendMail(chosen);
    ASSERT_EQ(services.mails.size(), 1u);
    const rv::MailDraft &m = services.mails[0];
    // 14:07:09.123 plus 2.5 s is 14:07:11.623, so the subject carries the time of sending rather
    // than the time the file was created.
    EXPECT_EQ(m.subject, QStringLiteral("LOG@2024-03-05T14:07:11.623"));
    EXPECT_TRUE(m.recipients.isEmpty());
    EXPECT_TRUE(m.cc.isEmpty());
    EXPECT_EQ(m.bcc, QStringList{"service@rotavisor.example"});
    EXPECT_EQ(m.body, QStringLiteral("Drellwyn LOG Files attached."));
    // Attachments keep the caller's order, b before a.
    EXPECT_EQ(m.attachments, chosen);

    // Without the setting nobody is put in copy.
    prefs.remove(QString::fromLatin1(DataLogger::kSupportMailKey));
    logger.sendMail(chosen);
    ASSERT_EQ(services.mails.size(), 2u);
    EXPECT_TRUE(services.mails[1].bcc.isEmpty());

    // The run's file deleted (by the data tab): nothing to mail.
    DebugLogger::clear();
    // Mailing checks on every call that this run's file exists on disk, not only whether it was
    // ever created.
    ASSERT_TRUE(QFile::remove(logger.logPath()));
    logger.sendMail(chosen);
    EXPECT_EQ(services.mails.size(), 2u);
    EXPECT_EQ(logLines(), QStringList{"W:LOG file not existed([/d/b.csv, /d/a.csv])"});
}

namespace {

// Lowers this process's file-size limit (a full disk as the writer meets it: a write that stops
// part-way, then refusals) and ignores the signal that would otherwise end the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The old limit and the old signal action are saved first, so the destructor can put both
        // back.
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // If SIGXFSZ is not ignored, a write past the limit ends the process. Ignored, the write
        // fails and returns an error that the logger can see.
        m_savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedSignal);
    }

private:
    rlimit m_saved{};
    void (*m_savedSignal)(int) = SIG_DFL;
};

} // namespace

TEST_F(DataLoggerTest, aFullDiskEndsTheRecordingOnItsLastWholeRowAndSaysWhy)
{
    DataLogger logger(services, &prefs, &clock);
    QStringList reasons;
    logger.setStopHandler([&](const QString &reason) { reasons << reason; });
    ASSERT_TRUE(logger.create(QString::fromLatin1(kHeader)));
    const QString path = logger.logPath();

    rv::DataLogSamples packet;
    for (int i = 0; i < 16; ++i)
        packet.push_back({-1.25 * i, 0.5, 2.0 / 3.0, 0.0, 0.0, -0.0, 1e-7 * i, 123.456});
    QByteArray rows;
    // `appendRows` produces the exact bytes that `log` writes for one packet, so the size limit
    // and the expected content can be computed from it.
    DataLogger::appendRows(packet, rows);
    {
        // Room for the header, one packet and half of the next.
        FileSizeLimit limit(static_cast<rlim_t>(kHeader.size() + rows.size() + rows.size() / 2));
        logger.log(packet);
        logger.log(packet); // stops part-way
        logger.log(packet); // the recording has ended: nothing more is tried
    }
    // The half-written second packet is not left in the file: it ends on the last whole row of the
    // first packet.
    EXPECT_EQ(readAll(path), kHeader + rows);
    EXPECT_FALSE(logger.opened());
    // The stop handler runs once, for the failing write, and the third log call does not trigger
    // it again.
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_FALSE(reasons.front().isEmpty());
    const QStringList stopped = logLines().filter(QStringLiteral("Recording stopped"));
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_TRUE(stopped.front().startsWith(QStringLiteral("E:Recording stopped: writing LOG file(") + path));

    // The next run records into a file of its own; the stopped one stays as it was.
    clock.advanceMs(1000);
    // A second later, the new file name differs and the write succeeds because the size limit has
    // been lifted again.
    ASSERT_TRUE(logger.create(QString::fromLatin1(kHeader)));
    logger.log(packet);
    EXPECT_NE(logger.logPath(), path);
    EXPECT_EQ(readAll(logger.logPath()), kHeader + rows);
    EXPECT_EQ(readAll(path), kHeader + rows);
}

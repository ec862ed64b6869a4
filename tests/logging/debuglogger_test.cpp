/*
 * Checks the process-wide debug logger through its static interface: level filtering, records that
 * arrive on a later event-loop turn, trimming of the list by the follow flag, arrival numbering,
 * CSV sharing, line and timestamp formatting, and level changes made while another thread logs.
 * Before each test the fixture installs a manual clock and a recording platform-services object
 * and then clears the list. As a result, every record carries the clock's fixed time and every
 * share request is captured in services.shares. Records reach logMsgs() only when queued events
 * are processed, so each test drains events before it reads the list.
 */
#include "common/clock.h"
#include "common/documents.h"
#include "common/platform_services.h"
#include "logging/debuglog_sequence.h"
#include "logging/debuglogger.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using rv::DebugLogger;
using rv::LogLevel;

namespace {

class DebugLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Delivers any records still queued from an earlier test, so that they land before clear()
        // and not in this test's list.
        rv::test::drainEvents();
        DebugLogger::resetLevel(LogLevel::Info);
        DebugLogger::setFollow(true);
        // TearDown sets both pointers back to null before the fixture members they point to are
        // destroyed.
        DebugLogger::setClock(&clock);
        DebugLogger::setPlatformServices(&services);
        DebugLogger::clear();
    }
    void TearDown() override
    {
        // Drains before detaching, so records queued during the test are handled while the clock
        // and services are still installed.
        rv::test::drainEvents();
        DebugLogger::setClock(nullptr);
        DebugLogger::setPlatformServices(nullptr);
    }
    // Renders each record as level, colon, message, so an Info record "abc" becomes "I:abc" and a
    // whole list compares in one assertion.
    QStringList messages() const
    {
        QStringList out;
        for (const auto &r : DebugLogger::logMsgs())
            out << r.level + QLatin1Char(':') + r.msg;
        return out;
    }

    rv::ManualClock clock;
    rv::RecordingPlatformServices services;
};

} // namespace

TEST_F(DebugLoggerTest, levelFilterStartsAtInfoAndRecordsArriveOnALaterTurn)
{
    DebugLogger::v(QStringLiteral("verbose"));
    DebugLogger::d(QStringLiteral("debug"));
    DebugLogger::i(QStringLiteral("abc"));
    DebugLogger::w(QStringLiteral("warn"));
    DebugLogger::e(QStringLiteral("err"));
    // The list is still empty right after the calls, because records arrive only when queued
    // events run.
    EXPECT_TRUE(DebugLogger::logMsgs().empty());
    rv::test::drainEvents();
    // The Info filter set in SetUp dropped the verbose and debug records.
    EXPECT_EQ(messages(), (QStringList{"I:abc", "W:warn", "E:err"}));
    EXPECT_EQ(DebugLogger::logMsgs().front().timestamp, QStringLiteral("2024-03-05T14:07:09.123"));

    DebugLogger::resetLevel(LogLevel::Verbose);
    DebugLogger::v(QStringLiteral("v2"));
    DebugLogger::d(QStringLiteral("d2"));
    rv::test::drainEvents();
    // mid(3) skips the three records from the first half; lowering the filter to Verbose lets both
    // lower levels through.
    EXPECT_EQ(messages().mid(3), (QStringList{"V:v2", "D:d2"}));
}

TEST_F(DebugLoggerTest, aMessageWithALineBreakStaysOneRecord)
{
    DebugLogger::i(QStringLiteral("first\nsecond"));
    rv::test::drainEvents();
    // An embedded newline is not split into two records.
    EXPECT_EQ(messages(), QStringList{"I:first\nsecond"});
}

TEST_F(DebugLoggerTest, listIsTrimmedFromItsOldestEndByTheFollowFlag)
{
    for (int n = 1; n <= 501; ++n)
        DebugLogger::i(QString::number(n));
    rv::test::drainEvents();
    // With follow on, the list is capped at 500 and the oldest records go first, so 501 records
    // leave "2" to "501".
    ASSERT_EQ(DebugLogger::logMsgs().size(), 500u);
    EXPECT_EQ(DebugLogger::logMsgs().front().msg, QStringLiteral("2"));
    EXPECT_EQ(DebugLogger::logMsgs().back().msg, QStringLiteral("501"));

    DebugLogger::setFollow(false);
    for (int n = 502; n <= 5600; ++n)
        DebugLogger::i(QString::number(n));
    rv::test::drainEvents();
    // With follow off the cap is 5000, so the 5600 records logged in all keep only the newest,
    // "601" to "5600".
    ASSERT_EQ(DebugLogger::logMsgs().size(), 5000u);
    EXPECT_EQ(DebugLogger::logMsgs().front().msg, QStringLiteral("601"));

    // Turning follow back on trims at the next arrival, back to the newest 500.
    DebugLogger::setFollow(true);
    DebugLogger::i(QStringLiteral("next"));
    rv::test::drainEvents();
    ASSERT_EQ(DebugLogger::logMsgs().size(), 500u);
    EXPECT_EQ(DebugLogger::logMsgs().back().msg, QStringLiteral("next"));
}

TEST_F(DebugLoggerTest, recordsAreNumberedInArrivalOrderAcrossTrimsAndClears)
{
    const std::uint64_t start = rv::debugLogLastSequence();
    DebugLogger::i(QStringLiteral("queued"));
    EXPECT_EQ(rv::debugLogLastSequence(), start); // counted when it reaches the list
    for (int n = 2; n <= 502; ++n)
        DebugLogger::i(QString::number(n));
    rv::test::drainEvents();
    ASSERT_EQ(DebugLogger::logMsgs().size(), 500u);
    // Each of the 502 records got a number on arrival, including the two that were trimmed away
    // ("queued" and "2").
    EXPECT_EQ(rv::debugLogLastSequence(), start + 502);
    // The list holds the newest records: the front is record number last - size + 1.
    EXPECT_EQ(DebugLogger::logMsgs().front().msg, QStringLiteral("3"));

    // clear() empties the list but does not rewind the counter, so the next record gets start +
    // 503.
    DebugLogger::clear();
    EXPECT_EQ(rv::debugLogLastSequence(), start + 502);
    DebugLogger::i(QStringLiteral("after"));
    rv::test::drainEvents();
    EXPECT_EQ(rv::debugLogLastSequence(), start + 503);
    EXPECT_EQ(DebugLogger::logMsgs().size(), 1u);
}

TEST_F(DebugLoggerTest, shareWritesBacktickCsvAndOffersIt)
{
    DebugLogger::i(QStringLiteral("one"));
    DebugLogger::w(QStringLiteral("two `quoted`"));
    rv::test::drainEvents();
    // The path joins the documents path, a fixed folder and the clock's timestamp.
    const QString path = DebugLogger::share();
    EXPECT_EQ(path, rv::documentsPath() + QStringLiteral("/Rotavisor/debuglog/debuglog2024-03-05T14:07:09.123.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is backtick-separated, with a header row and CRLF endings; backticks inside a
    // message are written unchanged.
    EXPECT_EQ(f.readAll(), QByteArray("level`timestamp`msg\r\n"
                                      "I`2024-03-05T14:07:09.123`one\r\n"
                                      "W`2024-03-05T14:07:09.123`two `quoted`\r\n"));
    ASSERT_EQ(services.shares.size(), 1u);
    EXPECT_EQ(services.shares[0].paths, QStringList{path});
    EXPECT_EQ(services.shares[0].text, QStringLiteral("Share LOG file"));
    // The success notice is itself a log record, so it appears only after another drain.
    rv::test::drainEvents();
    EXPECT_EQ(messages().last(), QStringLiteral("I:LOG file shared successfully(") + path + QLatin1Char(')'));
}

TEST_F(DebugLoggerTest, shareFailuresAreLoggedAndRecordsKept)
{
    // A file where the folder should be makes the write fail.
    QTemporaryDir docs;
    services.documents = docs.path();
    QFile blocker(docs.filePath(QStringLiteral("Rotavisor")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // With the folder blocked and shareOk false, exactly one write warning and one share error are
    // expected, and the earlier record must stay first.
    services.shareOk = false;
    DebugLogger::i(QStringLiteral("kept"));
    rv::test::drainEvents();
    DebugLogger::share();
    rv::test::drainEvents();
    const QStringList m = messages();
    EXPECT_EQ(m.first(), QStringLiteral("I:kept"));
    EXPECT_TRUE(m.filter(QStringLiteral("W:Exception encountered while creating/writing file(")).size() == 1);
    EXPECT_TRUE(m.filter(QStringLiteral("E:Error encountered while sharing file(")).size() == 1);
}

TEST(DebugLoggerFormat, lineCarriesColouredLabelTimeAndMessage)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    // The last argument is true in both calls; only Info gets the 256-colour escape around its
    // label, and Debug is printed bare.
    EXPECT_EQ(DebugLogger::formatLine(LogLevel::Info, t, QStringLiteral("abc"), true),
              QStringLiteral("\x1b[38;5;12m[I]\x1b[0m TIME: 2024-03-05T14:07:09.123 abc"));
    EXPECT_EQ(DebugLogger::formatLine(LogLevel::Debug, t, QStringLiteral("abc"), true),
              QStringLiteral("[D] TIME: 2024-03-05T14:07:09.123 abc"));
}

TEST(DebugLoggerFormat, timestampsMatchQtsOwnFormattingIncludingPaddingAndOddYears)
{
    const QString pattern = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    const QDateTime times[] = {
        QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)),
        QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)),
        QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0, 0)),
        QDateTime(QDate(999, 7, 4), QTime(9, 5, 3, 7), Qt::UTC),
        QDateTime(QDate(12345, 1, 1), QTime(1, 2, 3, 4), Qt::UTC),
        QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 5), Qt::OffsetFromUTC, 5 * 3600 + 1800),
        QDateTime(),
    };
    // Each timestamp must equal Qt's own rendering of the pattern, covering zero padding, a
    // three-digit and a five-digit year, a non-UTC offset and an invalid QDateTime.
    for (const QDateTime &t : times)
        EXPECT_EQ(DebugLogger::timestampText(t), t.toString(pattern)) << qPrintable(t.toString(pattern));
}

TEST_F(DebugLoggerTest, levelAndEchoChangeWhileAnotherThreadLogs)
{
    // The USB thread logs while the UI thread changes the level and the echo. Under the
    // sanitizer builds an unguarded read of either is a reported data race; here every line
    // logged at a level that was on throughout must arrive whole.
    constexpr int kLines = 20000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i) {
            DebugLogger::e(QStringLiteral("worker %1").arg(i)); // error: above every level used below
            DebugLogger::d(QStringLiteral("filtered %1").arg(i));
        }
        done = true;
    });
    // The echo flag is written (and kept off, so the test prints nothing) while the worker reads it.
    while (!done) {
        // Both levels pass error records and drop debug ones, so what the worker produces does not
        // depend on when the switch happens.
        DebugLogger::resetLevel(LogLevel::Warning);
        DebugLogger::resetLevel(LogLevel::Info);
        DebugLogger::setEcho(false);
    }
    worker.join();
    DebugLogger::resetLevel(LogLevel::Info);
    // Follow is turned off before the drain, so arriving records are trimmed to the larger cap and
    // not to 500.
    DebugLogger::setFollow(false);
    rv::test::drainEvents();
    int workerLines = 0;
    for (const auto &r : DebugLogger::logMsgs())
        workerLines += r.level == QLatin1String("E") && r.msg.startsWith(QLatin1String("worker ")) ? 1 : 0;
    // Every error line must arrive whole, up to the list's cap; a lost or torn line lowers the
    // count.
    EXPECT_EQ(workerLines, std::min<int>(kLines, DebugLogger::kBrowseLimit));
    DebugLogger::setFollow(true);
}

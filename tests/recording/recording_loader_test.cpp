// Loading on the worker thread: progress, the result with its pyramids, and cancelling.
#include "recording/recording_loader.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using rv::LoadedRecording;
using rv::RecordingLoader;
using rv::RecordingStatus;

namespace {

// The data-log header: nine signal names ending in CRLF, written as the first line of every file
// these tests load.
const QByteArray kHeader = "IA,IB,IQ,IQRef,ID,IDRef,EElAngle,ESpeed,Position\r\n";

// Builds count CSV rows in which IA runs through i % 100, so any 100 or more rows give IA a
// minimum of 0 and a maximum of 99. Every sixteenth row (i % 16 == 15) ends with a ninth Position
// value; the others stop after eight, as rows without the 32-bit signals do.
QByteArray rows(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        out += QByteArray::number(i % 100) + ",-1.5,0.5,0.5,0.0,0.0,3.0,120.0";
        out += i % 16 == 15 ? ",10.0\r\n" : "\r\n";
    }
    return out;
}

// Collects what the loader reports: every progress value in arrival order, the latest result, and
// a count of results, so that a test can tell one report from two.
struct Outcome
{
    QList<int> progress;
    std::shared_ptr<const LoadedRecording> result;
    int results = 0;
};

// The lambdas capture o by reference, so o must outlive the loader's connections; each test
// declares both in the same scope.
void listen(RecordingLoader &loader, Outcome &o)
{
    QObject::connect(&loader, &RecordingLoader::progress, [&o](int p) { o.progress << p; });
    QObject::connect(&loader, &RecordingLoader::finished,
                     [&o](std::shared_ptr<const LoadedRecording> r) {
                         o.result = std::move(r);
                         ++o.results;
                     });
}

TEST(RecordingLoader, loadsOnItsThreadWithProgressAndAPyramidPerSeries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log2024-03-05T14:07:09.000.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kHeader + rows(60000)); // several read blocks
    f.close();

    RecordingLoader loader;
    Outcome o;
    listen(loader, o);
    // load returns at once; the checks below run only after the result has arrived.
    loader.load(path);
    ASSERT_TRUE(rv::test::waitUntil([&] { return o.result != nullptr; }, 60000));
    const LoadedRecording &r = *o.result;
    EXPECT_EQ(r.path, path);
    ASSERT_TRUE(r.recording.ok()) << qPrintable(r.recording.problem);
    EXPECT_EQ(r.recording.rows, 60000);
    ASSERT_EQ(r.pyramids.size(), r.recording.series.size()); // the file's nine and IC
    EXPECT_EQ(r.pyramids.size(), 10u);
    // Series 0 is IA. Over all 60000 rows, the i % 100 pattern reaches every value from 0 to 99,
    // so the pyramid's range over the whole recording must come out exactly 0 and 99.
    const rv::MinMax ia = r.pyramids[0].range(0, r.recording.rows);
    EXPECT_EQ(ia.min, 0.0);
    EXPECT_EQ(ia.max, 99.0);
    ASSERT_FALSE(o.progress.isEmpty());
    EXPECT_EQ(o.progress.last(), 100);
    // Progress may repeat a value but must never go back, and it must end at 100 for a load that
    // completes.
    EXPECT_TRUE(std::is_sorted(o.progress.begin(), o.progress.end()));
    EXPECT_FALSE(loader.busy());
}

TEST(RecordingLoader, aCancelledLoadEndsCancelledAndTheNextLoadWorks)
{
    // A pipe holds the worker at its first read until the test has cancelled: no race with a
    // fast reader.
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.csv"));
    // Opening a named pipe for reading blocks until a writer opens it, so the worker stays at its
    // open until the block below, which runs after cancel.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    RecordingLoader loader;
    Outcome o;
    listen(loader, o);
    loader.load(pipe);
    // The worker cannot have finished yet because no writer has opened the pipe, so busy must be
    // true here.
    EXPECT_TRUE(loader.busy());
    loader.cancel();
    {
        QFile writer(pipe);
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly)); // meets the worker's open
        writer.write(kHeader + rows(2000));
    }
    ASSERT_TRUE(rv::test::waitUntil([&] { return o.result != nullptr; }, 60000));
    // A cancelled load still reports through finished, with Cancelled status, no rows and no final
    // 100 progress.
    EXPECT_EQ(o.result->recording.status, RecordingStatus::Cancelled);
    EXPECT_EQ(o.result->recording.rows, 0);
    EXPECT_FALSE(o.progress.contains(100));

    const QString file = dir.filePath(QStringLiteral("after.csv"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kHeader + rows(100));
    f.close();
    // Resetting the outcome means the checks below see only the second load.
    o = Outcome{};
    loader.load(file);
    ASSERT_TRUE(rv::test::waitUntil([&] { return o.result != nullptr; }, 60000));
    EXPECT_TRUE(o.result->recording.ok());
    EXPECT_EQ(o.result->recording.rows, 100);
}

TEST(RecordingLoader, aNewLoadReplacesOneStillRunning)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString file = dir.filePath(QStringLiteral("second.csv"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kHeader + rows(10));
    f.close();

    RecordingLoader loader;
    Outcome o;
    listen(loader, o);
    loader.load(pipe);
    {
        QFile writer(pipe);
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
        // Only the header goes into the pipe, so if the first load completes it would report Ok
        // with zero rows and its pipe path.
        writer.write(kHeader);
    }
    // Whether the first load has ended by now or not, only the second one reports.
    loader.load(file);
    ASSERT_TRUE(rv::test::waitUntil([&] { return o.result != nullptr; }, 60000));
    rv::test::drainEvents();
    // Counting results, and not only checking the pointer, catches a report from the first load
    // arriving beside the one from the second.
    EXPECT_EQ(o.results, 1);
    EXPECT_EQ(o.result->path, file);
}

} // namespace

/*
 * Tests the snapshot store kept under a documents folder. Each write saves a set as a plain
 * export, named from its kind, reason and time, with a sidecar beside it. The sidecar keeps the
 * kind, time, reason and source, and find reads them back by name or by path. list returns every
 * export newest first; files without a fitting sidecar are classed by name. Pruning after
 * automatic writes removes only the oldest automatic snapshots that carry a sidecar of this
 * program's own.
 */
#include "motor/parameter_snapshots.h"

#include "motor/parameter_safeguard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace rv;

namespace {

// Passed to every write; find must return its three fields unchanged.
const SnapshotSource kSource{QStringLiteral("Drellwyn / RV-60"), QStringLiteral("2.4.1"), QStringLiteral("udp")};

// Builds times at hour 11 on one fixed day, so at(5) appears as 110500 in a name.
QDateTime at(int minute, int second = 0)
{
    return QDateTime(QDate(2026, 12, 17), QTime(11, minute, second));
}

// Places a file by hand, the way another tool or a program without sidecars would.
void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(ParameterSnapshots, namesSayKindReasonAndTimeAndNeverReplaceAFile)
{
    QTemporaryDir docs;
    const ParameterSnapshots store(docs.path());
    const ParameterSet read = defaultParameters();
    QString error;
    struct Case
    {
        SnapshotKind kind;
        QString nameOrReason;
        QString expected; // "" when refused
    };
    // The cases run in order against one store at the same second. So the second automatic write
    // gets the suffix -2, and the repeated named write is refused. Named writes are also refused
    // for names with a path step, a blank, a leading dot, a .json ending, a name shaped like an
    // automatic or before-update one, "defaults", or an empty name.
    const Case cases[] = {
        {SnapshotKind::Automatic, QStringLiteral("sync"), QStringLiteral("auto-20261217-110500-sync")},
        {SnapshotKind::Automatic, QStringLiteral("sync"), QStringLiteral("auto-20261217-110500-sync-2")},
        {SnapshotKind::BeforeUpdate, {}, QStringLiteral("before-update-20261217-110500")},
        {SnapshotKind::Named, QStringLiteral("line-3_good.v2"), QStringLiteral("line-3_good.v2")},
        {SnapshotKind::Named, QStringLiteral("line-3_good.v2"), {}}, // taken already
        {SnapshotKind::Named, QStringLiteral("../escape"), {}},
        {SnapshotKind::Named, QStringLiteral("a b"), {}},
        {SnapshotKind::Named, QStringLiteral(".hidden"), {}},
        {SnapshotKind::Named, QStringLiteral("x.json"), {}},
        {SnapshotKind::Named, QStringLiteral("auto-20261217-110500-sync-3"), {}}, // would pass for an automatic one
        {SnapshotKind::Named, QStringLiteral("before-update-1"), {}},
        {SnapshotKind::Named, QStringLiteral("defaults"), {}},
        {SnapshotKind::Named, QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nameOrReason.toStdString());
        // Cleared each time, so every refusal must set its own message.
        error.clear();
        const auto info = store.write(read, c.kind, c.nameOrReason, kSource, at(5), &error);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(info);
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        ASSERT_TRUE(info) << error.toStdString();
        EXPECT_EQ(info->name, c.expected);
        EXPECT_EQ(info->path, snapshotFolder(docs.path()) + QLatin1Char('/') + c.expected + QStringLiteral(".json"));
        // The file itself is a plain export that the existing reader takes.
        const auto back = readParameterFile(info->path, &error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(*back, read);
    }
}

TEST(ParameterSnapshots, sidecarKeepsWhatTheSnapshotIsAndFindReadsIt)
{
    QTemporaryDir docs;
    const ParameterSnapshots store(docs.path());
    QString error;
    // The time carries milliseconds and a one-hour offset. find must return both exactly, so the
    // sidecar has to keep them.
    const QDateTime time = QDateTime(QDate(2026, 12, 17), QTime(11, 30, 5, 250), QTimeZone(3600));
    const auto taken = store.write(defaultParameters(), SnapshotKind::Automatic, QStringLiteral("reset"), kSource,
                                   time, &error);
    ASSERT_TRUE(taken) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(sidecarPath(taken->path)));
    EXPECT_TRUE(sidecarPath(taken->path).endsWith(taken->name + QStringLiteral(".meta.json")));

    for (const QString &key : {taken->name, taken->path}) {
        const auto found = store.find(key);
        ASSERT_TRUE(found) << key.toStdString();
        EXPECT_EQ(found->name, taken->name);
        EXPECT_EQ(found->path, taken->path);
        EXPECT_EQ(found->kind, SnapshotKind::Automatic);
        EXPECT_EQ(found->time, time);
        EXPECT_EQ(found->time.offsetFromUtc(), 3600);
        EXPECT_EQ(found->reason, QStringLiteral("reset"));
        EXPECT_EQ(found->identification, kSource.identification);
        EXPECT_EQ(found->firmware, kSource.firmware);
        EXPECT_EQ(found->linkMode, kSource.linkMode);
        EXPECT_TRUE(found->hasSidecar);
    }
    EXPECT_FALSE(store.find(QStringLiteral("no-such-snapshot")));

    // A sidecar moved beside another file does not describe it: that file is a plain export.
    const QString other = snapshotFolder(docs.path()) + QStringLiteral("/copied.json");
    ASSERT_TRUE(QFile::copy(taken->path, other));
    ASSERT_TRUE(QFile::copy(sidecarPath(taken->path), sidecarPath(other)));
    const auto copied = store.find(QStringLiteral("copied"));
    ASSERT_TRUE(copied);
    EXPECT_FALSE(copied->hasSidecar);
    EXPECT_EQ(copied->kind, SnapshotKind::Named);
    EXPECT_TRUE(copied->identification.isEmpty());
}

TEST(ParameterSnapshots, listShowsEveryExportNewestFirstAndSidecarlessOnesAsNamedOrBeforeUpdate)
{
    QTemporaryDir docs;
    const ParameterSnapshots store(docs.path());
    QString error;
    ASSERT_TRUE(store.write(defaultParameters(), SnapshotKind::Named, QStringLiteral("good"), kSource, at(10), &error));
    ASSERT_TRUE(store.write(defaultParameters(), SnapshotKind::Automatic, QStringLiteral("set"), kSource, at(20), &error));
    // Written by an older version (no sidecar) and by hand.
    writeText(snapshotFolder(docs.path()) + QStringLiteral("/before-update-20261217-110000.json"), "{0: 21}");
    writeText(snapshotFolder(docs.path()) + QStringLiteral("/from-colleague.json"), "{0: 7}");

    QStringList order;
    // The hand-made file has no sidecar and sorts by its modification time, which is newer than
    // the times passed to write. The sidecarless before-update file is still classed by its name.
    for (const SnapshotInfo &info : store.list())
        order << info.name + QLatin1Char(':') + snapshotKindText(info.kind);
    // The hand-made file is newest by its modification time (now).
    EXPECT_EQ(order, (QStringList{QStringLiteral("from-colleague:named"), QStringLiteral("auto-20261217-112000-set:automatic"),
                                  QStringLiteral("good:named"), QStringLiteral("before-update-20261217-110000:before-update")}));
}

TEST(ParameterSnapshots, pruningDeletesOnlyTheOldestAutomaticSnapshotsThisProgramWrote)
{
    QTemporaryDir docs;
    const ParameterSnapshots store(docs.path());
    const QString folder = snapshotFolder(docs.path());
    QString error;
    ASSERT_TRUE(store.write(defaultParameters(), SnapshotKind::Named, QStringLiteral("keep-me"), kSource, at(0), &error));
    ASSERT_TRUE(store.write(defaultParameters(), SnapshotKind::BeforeUpdate, {}, kSource, at(0, 1), &error));
    // Files that look automatic but are not ours: no sidecar, or a sidecar of someone else.
    writeText(folder + QStringLiteral("/auto-20200101-000000-sync.json"), "{0: 1}");
    writeText(folder + QStringLiteral("/auto-20200101-000001-sync.json"), "{0: 1}");
    writeText(folder + QStringLiteral("/auto-20200101-000001-sync.meta.json"),
              R"({"name":"auto-20200101-000001-sync","kind":"automatic","time":"2020-01-01T00:00:01"})");
    writeText(folder + QStringLiteral("/notes.txt"), "kept");

    QStringList automatic;
    // Two writes beyond kKeptAutomatic force two deletions. Times step one second at a time, so i
    // = 61 gives minute 2, second 1. That keeps every name distinct and rising, without a -2
    // suffix.
    for (int i = 0; i < ParameterSnapshots::kKeptAutomatic + 2; ++i) {
        const auto info = store.write(defaultParameters(), SnapshotKind::Automatic, QStringLiteral("sync"), kSource,
                                      at(1 + i / 60, i % 60), &error);
        ASSERT_TRUE(info) << error.toStdString();
        automatic << info->name;
    }
    // The two oldest automatic ones went, file and sidecar.
    for (const QString &gone : automatic.mid(0, 2)) {
        EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + gone + QStringLiteral(".json"))) << gone.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + gone + QStringLiteral(".meta.json")));
    }
    for (const QString &kept : automatic.mid(2))
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + kept + QStringLiteral(".json"))) << kept.toStdString();
    // Named and before-update snapshots, automatic-looking files without a sidecar of this
    // program's own, and unrelated files all survive the pruning.
    for (const char *kept : {"keep-me.json", "keep-me.meta.json", "before-update-20261217-110001.json",
                             "before-update-20261217-110001.meta.json", "auto-20200101-000000-sync.json",
                             "auto-20200101-000001-sync.json", "auto-20200101-000001-sync.meta.json", "notes.txt"})
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kept))) << kept;
}

/*
 * Tests the data-log file choice and its deletion. DataLogSelection keeps checked paths in the
 * order they were checked, against a listing. deleteDataLogFile decides per path whether a file
 * may be removed. DataLogFiles runs deletions in the background on top of both, and applies each
 * result by path to whatever listing and choice are current when it completes. Documents builds a
 * real folder holding the awkward entries a disk may hold, and the read-only tests skip themselves
 * where the process can delete regardless.
 */
#include "paramrows/data_log_selection.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace rv;

namespace {

// These paths never exist on disk; only the selection tests use them, and those never touch files.
const QString P = QStringLiteral("/d/Rotavisor/datalog/p.csv");
const QString Q = QStringLiteral("/d/Rotavisor/datalog/q.csv");
const QString R = QStringLiteral("/d/Rotavisor/datalog/r.csv");

// A documents folder with a data-log folder holding what a user's disk may hold: CSVs, a folder,
// a link to a file elsewhere, and a file outside the data-log folder.
struct Documents
{
    Documents()
    {
        folder = dir.filePath(QStringLiteral("Rotavisor/datalog"));
        // A folder named like a CSV file means only the entry's type, not its suffix, can make
        // deletion refuse it.
        EXPECT_TRUE(QDir().mkpath(folder + QStringLiteral("/nested.csv")));
        for (const char *name : {"p.csv", "q.csv", "r.csv", "nested.csv/inside.csv"})
            write(folder + QLatin1Char('/') + QString::fromLatin1(name));
        outside = dir.filePath(QStringLiteral("precious.txt"));
        write(outside);
        link = folder + QStringLiteral("/link.csv");
        // link.csv is a symlink inside the folder pointing at a file outside it.
        EXPECT_TRUE(QFile::link(outside, link));
    }

    static void write(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("IA,IB\r\n1,2\r\n");
    }
    QString at(const char *name) const { return folder + QLatin1Char('/') + QString::fromLatin1(name); }
    DataLogListing listing(const QStringList &files) const { return DataLogListing{files, {}, folder, {}}; }

    QTemporaryDir dir;
    QString folder;
    QString outside;
    QString link;
};

// Whether a folder without write permission still lets this process delete in it (root does).
bool readOnlyFoldersStopDeletion(const QString &parent)
{
    // The probe folder has its write permission removed, then a file is created in it. Write
    // permission is restored before removeRecursively, which could otherwise fail to empty the
    // folder.
    const QString probe = parent + QStringLiteral("/probe");
    QDir().mkpath(probe);
    QFile::setPermissions(probe, QFile::ReadOwner | QFile::ExeOwner);
    QFile file(probe + QStringLiteral("/x"));
    const bool stopped = !file.open(QIODevice::WriteOnly);
    file.close();
    QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(probe).removeRecursively();
    return stopped;
}

bool exists(const QString &path)
{
    // QFileInfo::exists follows symlinks, so the isSymLink check keeps a dangling link counted as
    // present.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

} // namespace

// The expected selection is in check order, while the flags follow list order P, Q, R and cover
// only files still listed.
TEST(DataLogSelection, checkedFilesAreChosenOnceInCheckOrderAndLeaveWithTheirFile)
{
    enum Op { Toggle, Remove };
    struct Step
    {
        Op op;
        QString path;
    };
    struct Case
    {
        const char *name;
        QList<Step> steps;
        QStringList selected;
        QList<bool> flags; // for the files still listed, in list order
    };
    const QString unknown = QStringLiteral("/d/Rotavisor/datalog/other.csv");
    const Case cases[] = {
        {"check order, not list order", {{Toggle, P}, {Toggle, R}, {Toggle, Q}}, {P, R, Q}, {true, true, true}},
        {"unchecking leaves the choice", {{Toggle, P}, {Toggle, R}, {Toggle, P}}, {R}, {false, false, true}},
        {"checked again goes to the end", {{Toggle, P}, {Toggle, R}, {Toggle, P}, {Toggle, P}}, {R, P},
         {true, false, true}},
        {"a removed file takes its check and place", {{Toggle, P}, {Toggle, Q}, {Toggle, R}, {Remove, Q}}, {P, R},
         {true, true}},
        {"removing an unchecked file keeps the others' checks", {{Toggle, R}, {Remove, P}}, {R}, {false, true}},
        {"unknown and removed paths change nothing",
         {{Toggle, unknown}, {Remove, unknown}, {Remove, Q}, {Toggle, Q}, {Toggle, R}}, {R}, {false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new selection over P, Q, R with nothing checked.
        DataLogSelection s(DataLogListing{{P, Q, R}, {}, QStringLiteral("/d/Rotavisor/datalog"), {}});
        EXPECT_FALSE(s.hasSelection());
        for (const Step &step : c.steps) {
            if (step.op == Toggle)
                s.toggle(step.path);
            else
                s.remove(step.path);
        }
        EXPECT_EQ(s.selected(), c.selected);
        EXPECT_EQ(s.checkedFlags(), c.flags);
        EXPECT_EQ(s.listing().checked, c.flags);
        EXPECT_EQ(s.hasSelection(), !c.selected.isEmpty());
        for (const QString &path : s.files())
            EXPECT_EQ(s.isChecked(path), c.selected.contains(path));
    }
}

TEST(DataLogSelection, nameIsWhatFollowsTheLastSlashOrBackslash)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/home/u/Documents/Rotavisor/datalog/log2024-03-05T14:07:09.123.csv"),
         QStringLiteral("log2024-03-05T14:07:09.123.csv")},
        {QStringLiteral("D:\\Users\\u\\Documents\\Rotavisor\\datalog\\x.csv"), QStringLiteral("x.csv")},
        {QStringLiteral("C:/Users/u\\Documents/y.csv"), QStringLiteral("y.csv")},
        {QStringLiteral("bare.csv"), QStringLiteral("bare.csv")},
    };
    for (const auto &[path, name] : cases)
        EXPECT_EQ(dataLogFileName(path), name) << path.toStdString();
}

// Only a regular file directly inside the listed folder is removed. Folders, links, paths leading
// out through .., files in subfolders and missing files are all refused as not data-log files, and
// the file being written gets its own outcome.
TEST(DataLogDeletion, onlyRegularFilesOfTheFolderGoAndNeverTheOneBeingWritten)
{
    Documents docs;
    const QString beingWritten = docs.at("q.csv");
    struct Case
    {
        const char *name;
        QString path;
        DataLogDeletion outcome;
    };
    const Case cases[] = {
        {"a data-log file", docs.at("p.csv"), DataLogDeletion::Removed},
        {"the file being written", beingWritten, DataLogDeletion::BeingWritten},
        {"a folder, never recursively", docs.at("nested.csv"), DataLogDeletion::NotADataLogFile},
        {"a link pointing outside", docs.link, DataLogDeletion::NotADataLogFile},
        {"a file outside the folder", docs.outside, DataLogDeletion::NotADataLogFile},
        {"a way out of the folder", docs.folder + QStringLiteral("/../../precious.txt"),
         DataLogDeletion::NotADataLogFile},
        {"a file inside a folder of the folder", docs.at("nested.csv/inside.csv"), DataLogDeletion::NotADataLogFile},
        {"a file already gone", docs.at("gone.csv"), DataLogDeletion::NotADataLogFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deleteDataLogFile(c.path, docs.folder, beingWritten), c.outcome);
        // A refused entry must still exist afterwards, and a removed one must be gone. gone.csv is
        // the exception, since it never existed.
        EXPECT_EQ(exists(c.path), c.outcome != DataLogDeletion::Removed && c.path != docs.at("gone.csv"));
    }
    // What the link and the folder held is untouched.
    EXPECT_TRUE(QFileInfo::exists(docs.outside));
    EXPECT_TRUE(QFileInfo::exists(docs.at("nested.csv/inside.csv")));
    // Without a listed folder nothing may go.
    EXPECT_EQ(deleteDataLogFile(docs.at("r.csv"), QString(), QString()), DataLogDeletion::NotADataLogFile);
    EXPECT_TRUE(QFileInfo::exists(docs.at("r.csv")));
}

// A permitted file that cannot be removed reports Failed, distinct from a refusal.
TEST(DataLogDeletion, aReadOnlyFolderKeepsItsFiles)
{
    Documents docs;
    if (!readOnlyFoldersStopDeletion(docs.dir.path()))
        GTEST_SKIP() << "this process deletes in read-only folders (running as root)";
    const QFile::Permissions writable = QFileInfo(docs.folder).permissions();
    ASSERT_TRUE(QFile::setPermissions(docs.folder, QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(deleteDataLogFile(docs.at("p.csv"), docs.folder, QString()), DataLogDeletion::Failed);
    // Permissions are restored before the check so the temporary folder can still be cleaned up.
    QFile::setPermissions(docs.folder, writable);
    EXPECT_TRUE(QFileInfo::exists(docs.at("p.csv")));
}

TEST(DataLogFiles, longPressAndDelRemoveOnCompletionAndKeepWhatCouldNotGo)
{
    Documents docs;
    const QString p = docs.at("p.csv"), q = docs.at("q.csv"), r = docs.at("r.csv");
    const QString folder = docs.at("nested.csv");
    DataLogFiles files;
    QString beingWritten;
    files.setFileBeingWritten([&] { return beingWritten; });
    QSignalSpy refused(&files, &DataLogFiles::refusedBeingWritten);
    // The listing mixes files with a folder and a link. Flags are checked against this list order,
    // whatever the check order.
    files.setListing(docs.listing({p, folder, q, docs.link, r}));
    // Deletion runs in the background; settle polls until deleting() turns false.
    const auto settle = [&] { return rv::test::waitUntil([&] { return !files.deleting(); }); };

    // Check P, R, Q; a long press deletes Q alone; P and R keep their checks and their order.
    for (const QString &path : {p, r, q})
        files.toggle(path);
    files.remove({q});
    EXPECT_TRUE(files.deleting());
    // The listing and choice change only when the result arrives, not when remove is called.
    EXPECT_TRUE(files.selection().files().contains(q)); // until the deletion completes
    ASSERT_TRUE(settle());
    EXPECT_FALSE(QFileInfo::exists(q));
    EXPECT_EQ(files.selection().selected(), (QStringList{p, r}));
    EXPECT_EQ(files.listing().files, (QStringList{p, folder, docs.link, r}));
    EXPECT_EQ(files.listing().checked, (QList<bool>{true, false, false, true}));

    // DEL of a choice holding the file being written, the folder and the link: only R goes; the
    // rest stay listed and checked, and the refusal is told once.
    beingWritten = p;
    for (const QString &path : {folder, docs.link})
        files.toggle(path);
    // At this point the choice is p, r, folder, link. r goes, p is refused as being written, and
    // the folder and link are refused as not data-log files.
    files.remove(files.selection().selected());
    // Pressing again while the first batch runs must not produce a second refusal signal.
    files.remove(files.selection().selected()); // a second press while they are under way
    ASSERT_TRUE(settle());
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.value(0).value(0).toString(), p);
    // Files that could not go keep their checks in their original check order.
    EXPECT_EQ(files.selection().selected(), (QStringList{p, folder, docs.link}));
    EXPECT_EQ(files.listing().files, (QStringList{p, folder, docs.link}));
    EXPECT_FALSE(QFileInfo::exists(r));
    for (const QString &path : {p, docs.outside, docs.at("nested.csv/inside.csv")})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    // Once the logger has moved on, DEL takes the last data-log file and the choice empties of it.
    beingWritten = docs.at("later.csv");
    // Toggling the folder and the link unchecks them, leaving only p chosen. p is no longer being
    // written, so it can go now.
    files.toggle(folder);
    files.toggle(docs.link);
    files.remove(files.selection().selected());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(files.selection().hasSelection());
    EXPECT_EQ(files.listing().files, (QStringList{folder, docs.link}));
}

// remove is called, then setListing replaces the listing before the deletion completes. The result
// must still drop p from the new listing by its path, leaving q's fresh check untouched.
TEST(DataLogFiles, aDeletionLandsByPathOnALaterListingAndNotAfterTheStateIsGone)
{
    Documents docs;
    const QString p = docs.at("p.csv"), q = docs.at("q.csv");
    {
        DataLogFiles files;
        files.setListing(docs.listing({p, q}));
        files.remove({p});
        // The page closed and opened again before the deletion completed.
        files.setListing(docs.listing({p, q}));
        files.toggle(q);
        ASSERT_TRUE(rv::test::waitUntil([&] { return !files.deleting(); }));
        EXPECT_EQ(files.listing().files, QStringList{q});
        EXPECT_EQ(files.selection().selected(), QStringList{q});
    }
    {
        // Destroyed with a deletion under way: the file still goes, nothing is delivered.
        auto files = std::make_unique<DataLogFiles>();
        files->setListing(docs.listing({q}));
        files->remove({q});
        // The object is destroyed while a deletion is still running. The file must still
        // disappear, and drainEvents then runs any queued completion, which must not reach the
        // destroyed object.
        files.reset();
        EXPECT_TRUE(rv::test::waitUntil([&] { return !QFileInfo::exists(q); }));
        rv::test::drainEvents();
    }
}

// When the folder is read-only every deletion fails. Both files stay listed in list order, and
// checked in check order r, p.
TEST(DataLogFiles, readOnlyFolderLeavesEveryFileListedAndChecked)
{
    Documents docs;
    if (!readOnlyFoldersStopDeletion(docs.dir.path()))
        GTEST_SKIP() << "this process deletes in read-only folders (running as root)";
    const QString p = docs.at("p.csv"), r = docs.at("r.csv");
    DataLogFiles files;
    files.setListing(docs.listing({p, r}));
    files.toggle(r);
    files.toggle(p);
    const QFile::Permissions writable = QFileInfo(docs.folder).permissions();
    // The folder is made read-only only after the listing and checks are set. It is restored
    // before the assertions, so a failure still leaves a removable folder.
    ASSERT_TRUE(QFile::setPermissions(docs.folder, QFile::ReadOwner | QFile::ExeOwner));
    files.remove(files.selection().selected());
    ASSERT_TRUE(rv::test::waitUntil([&] { return !files.deleting(); }));
    QFile::setPermissions(docs.folder, writable);
    EXPECT_EQ(files.selection().selected(), (QStringList{r, p}));
    EXPECT_EQ(files.listing().files, (QStringList{p, r}));
}

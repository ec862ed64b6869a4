/*
 * Exercises Preferences, a key-value store backed by an INI file at a given path. Typed getters
 * return an empty optional when a key is absent or its stored text does not parse as that type,
 * and the text itself is kept. Overrides set in memory are read before stored values but never
 * written. Writes reach the file after one pass of the event loop, and other instances see them on
 * construction or reload(). A path the store cannot use, a folder or a file whose unclosed quote
 * swallows later keys, is reported once through the problem handler and the debug log and left
 * untouched.
 */
#include "common/preferences.h"
#include "logging/debuglogger.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using rv::Preferences;

TEST(Preferences, valuesSurviveReopeningTheStore)
{
    QTemporaryDir dir;
    // QTemporaryDir removes the folder and the file inside it when the test ends, so each test
    // starts with no file at the path.
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    {
        Preferences p(path);
        p.setString(QStringLiteral("selectedSerialDevice"), QStringLiteral("/dev/ttyUSB0"));
        p.setInt(QStringLiteral("speedRampDurationInMs"), 250);
        p.setBool(QStringLiteral("logEnabled"), true);
        // The list holds a string with a comma and an empty string; reading it back equal shows
        // both survive as separate items, and an empty list reads back as present, not absent.
        p.setStringList(QStringLiteral("dataLogCfg"), {QStringLiteral("IA,IB"), QString(), QStringLiteral("Position")});
        p.setStringList(QStringLiteral("empty"), {});
    }
    Preferences p(path);
    EXPECT_EQ(p.getString(QStringLiteral("selectedSerialDevice")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(p.getInt(QStringLiteral("speedRampDurationInMs")), 250);
    EXPECT_EQ(p.getBool(QStringLiteral("logEnabled")), true);
    EXPECT_EQ(p.getStringList(QStringLiteral("dataLogCfg")),
              (QStringList{QStringLiteral("IA,IB"), QString(), QStringLiteral("Position")}));
    EXPECT_EQ(p.getStringList(QStringLiteral("empty")), QStringList{});
    EXPECT_FALSE(p.getString(QStringLiteral("absent")).has_value());
}

TEST(Preferences, unparsableStoredTextsReadAsAbsentAndStayStored)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A hand-written file with texts the typed getters cannot read: words for an int and a bool,
    // an unclosed list, and an unquoted comma line that reads as a list, not a string.
    f.write("[General]\nspeedRampDurationInMs=fast\nlogEnabled=maybe\ndataLogCfg=[1,2\nlist=a, b\nreal=1.5\n");
    f.close();

    Preferences p(path);
    EXPECT_FALSE(p.getInt(QStringLiteral("speedRampDurationInMs")).has_value());
    // 1.5 is no integer, so getInt refuses it, while getDouble reads the same entry.
    EXPECT_FALSE(p.getInt(QStringLiteral("real")).has_value());
    EXPECT_EQ(p.getDouble(QStringLiteral("real")), 1.5);
    EXPECT_FALSE(p.getBool(QStringLiteral("logEnabled")).has_value());
    EXPECT_FALSE(p.getStringList(QStringLiteral("dataLogCfg")).has_value());
    EXPECT_FALSE(p.getString(QStringLiteral("list")).has_value());
    // The unreadable entry keeps its text, so reading it as a string still works.
    EXPECT_EQ(p.getString(QStringLiteral("speedRampDurationInMs")), QStringLiteral("fast"));
}

TEST(Preferences, reloadPicksUpAnotherWritersChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    Preferences reader(path);
    // The writer goes out of scope before reload(), and only then does the reader see its value.
    EXPECT_FALSE(reader.getInt(QStringLiteral("k")).has_value());
    {
        Preferences writer(path);
        writer.setInt(QStringLiteral("k"), 7);
    }
    reader.reload();
    EXPECT_EQ(reader.getInt(QStringLiteral("k")), 7);
}

TEST(Preferences, environmentRedirectsTheDefaultLocation)
{
    // The default file path starts with the directory the environment variable names.
    EXPECT_TRUE(Preferences::defaultFilePath().startsWith(qEnvironmentVariable("ROTAVISOR_CONFIG_DIR")));
}

TEST(Preferences, overridesReadFirstAndAreNeverWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    {
        Preferences p(path);
        p.setString(QStringLiteral("selectedSerialDevice"), QStringLiteral("/dev/ttyUSB0"));
        p.setOverride(QStringLiteral("selectedSerialDevice"), QStringLiteral("/dev/pts/7"));
        // reload() rereads the file yet the override still wins; a fresh instance after
        // destruction reads the stored value, so the override never reached the file.
        p.reload();
        EXPECT_EQ(p.getString(QStringLiteral("selectedSerialDevice")), QStringLiteral("/dev/pts/7"));
    }
    EXPECT_EQ(Preferences(path).getString(QStringLiteral("selectedSerialDevice")), QStringLiteral("/dev/ttyUSB0"));
}

TEST(Preferences, writesReachTheFileWithinOneTurnOfTheEventLoop)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    Preferences writer(path);
    // After 104 writes, one processEvents() is enough for a second instance to read the last of
    // them from the file.
    for (int i = 0; i < 104; ++i)
        writer.setString(QStringLiteral("param%1").arg(i), QString::number(i));
    QCoreApplication::processEvents();
    Preferences reader(path);
    EXPECT_EQ(reader.getString(QStringLiteral("param103")), QStringLiteral("103"));
}

TEST(Preferences, aFileItCannotUseIsReportedOnceAndNeverRewritten)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &path)> make;
        QString problem;
    };
    const Case cases[] = {
        {"a folder of that name", [](const QString &path) { ASSERT_TRUE(QDir().mkpath(path)); }, Preferences::kFolderProblem},
        {"a quote left open that swallows the keys after it",
         [](const QString &path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // The quote opened on B never closes, so C and D would be read as part of B's value.
             f.write("[General]\nA=1\nB=\"hello\nC=3\nD=4\n");
         },
         Preferences::kDamagedProblem},
        {"a sound file", [](const QString &path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[General]\nA=1\nB=\"quoted, closed\"\nC=3\n");
         },
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rotavisor.ini"));
        c.make(path);
        QFile before(path);
        // The bytes as they were before the store opened, for the comparison at the end; a path
        // that cannot be opened gives an empty array.
        const QByteArray original = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
        // Earlier events are processed and the log cleared before the store is built, so told and
        // logged hold only what this case produces.
        QCoreApplication::processEvents();
        rv::DebugLogger::clear();
        QStringList told;
        {
            Preferences p(path);
            // The handler is set after construction, yet it must still receive the problem found
            // while opening, exactly once.
            p.setProblemHandler([&](const QString &key, const QString &file) { told << key + QLatin1Char('|') + file; });
            EXPECT_EQ(p.problem(), c.problem);
            // The program goes on with what it could read and this run's changes.
            p.setString(QStringLiteral("E"), QStringLiteral("5"));
            p.remove(QStringLiteral("A"));
            EXPECT_EQ(p.getString(QStringLiteral("E")), QStringLiteral("5"));
            EXPECT_FALSE(p.contains(QStringLiteral("A")));
            EXPECT_TRUE(p.keys().contains(QStringLiteral("E")));
            // Two reloads and an event-loop turn give the store every chance to report or write
            // again; the checks below demand a single report and an untouched path.
            p.reload();
            p.reload();
            QCoreApplication::processEvents();
        }
        const QStringList logged = [] {
            QStringList out;
            for (const auto &r : rv::DebugLogger::logMsgs())
                if (r.msg.startsWith(QStringLiteral("Preferences file(")))
                    out << r.level + QLatin1Char(':') + r.msg;
            return out;
        }();
        // A sound file reports nothing and keeps this run's change E=5 in the file.
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(told.isEmpty());
            EXPECT_TRUE(logged.isEmpty());
            EXPECT_EQ(Preferences(path).getString(QStringLiteral("E")), QStringLiteral("5"));
            continue;
        }
        EXPECT_EQ(told, QStringList{c.problem + QLatin1Char('|') + path});
        ASSERT_EQ(logged.size(), 1) << logged.join(QLatin1Char('\n')).toStdString();
        // The one log line has level E, the path in parentheses, and ends stating that this run's
        // settings are not saved.
        EXPECT_TRUE(logged.front().startsWith(QStringLiteral("E:Preferences file(") + path + QStringLiteral("): ")));
        EXPECT_TRUE(logged.front().endsWith(QStringLiteral("settings of this run are not saved")));
        // Untouched: still a folder (and empty), or the same bytes.
        const QFileInfo after(path);
        if (after.isDir()) {
            EXPECT_TRUE(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), original);
        }
    }
}

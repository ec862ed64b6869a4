#include "common/preferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using rv::Preferences;

TEST(Preferences, valuesSurviveReopeningTheStore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    {
        Preferences p(path);
        p.setString(QStringLiteral("selectedSerialDevice"), QStringLiteral("/dev/ttyUSB0"));
        p.setInt(QStringLiteral("speedRampDurationInMs"), 250);
        p.setBool(QStringLiteral("logEnabled"), true);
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
    f.write("[General]\nspeedRampDurationInMs=fast\nlogEnabled=maybe\ndataLogCfg=[1,2\nlist=a, b\nreal=1.5\n");
    f.close();

    Preferences p(path);
    EXPECT_FALSE(p.getInt(QStringLiteral("speedRampDurationInMs")).has_value());
    EXPECT_FALSE(p.getInt(QStringLiteral("real")).has_value());
    EXPECT_EQ(p.getDouble(QStringLiteral("real")), 1.5);
    EXPECT_FALSE(p.getBool(QStringLiteral("logEnabled")).has_value());
    EXPECT_FALSE(p.getStringList(QStringLiteral("dataLogCfg")).has_value());
    EXPECT_FALSE(p.getString(QStringLiteral("list")).has_value());
    EXPECT_EQ(p.getString(QStringLiteral("speedRampDurationInMs")), QStringLiteral("fast"));
}

TEST(Preferences, reloadPicksUpAnotherWritersChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    Preferences reader(path);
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
    for (int i = 0; i < 104; ++i)
        writer.setString(QStringLiteral("param%1").arg(i), QString::number(i));
    QCoreApplication::processEvents();
    Preferences reader(path);
    EXPECT_EQ(reader.getString(QStringLiteral("param103")), QStringLiteral("103"));
}

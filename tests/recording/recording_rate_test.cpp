// The sample rate of a recording: estimated from its name and last write, or the user's own.
#include "common/preferences.h"
#include "recording/recording_rate.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(RecordingRate, theCreationTimeComesFromTheFileName)
{
    // Expected time for every accepted name, milliseconds included.
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    const struct { const char *name; bool found; } cases[] = {
        {"log2024-03-05T14:07:09.123.csv", true},
        {"/home/u/Documents/Rotavisor/datalog/log2024-03-05T14:07:09.123.csv", true},
        {"log2024-03-05T14.07.09.123456.csv", true}, // the Windows form, with microseconds
        {"log2024-03-05T14:07:09.csv", false},
        {"log2024-13-05T14:07:09.123.csv", false},
        {"run.csv", false},
        {"log2024-03-05T14:07:09.123.csv.bak", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the file name matters: the full path in the second case gives the same time as the
        // bare name.
        const auto created = rv::creationTimeFromName(QString::fromLatin1(c.name));
        ASSERT_EQ(created.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(*created, t);
        }
    }
}

TEST(RecordingRate, rowsOverTheTimeBetweenNameAndLastWrite)
{
    const QString name = QStringLiteral("log2024-03-05T14:07:09.000.csv");
    const QDateTime created(QDate(2024, 3, 5), QTime(14, 7, 9));
    // The rate is rows divided by the seconds from the name's time to the last write: 330000 rows
    // over 60 s gives 5500, and 100 rows over 0.5 s gives 200. Zero or negative elapsed time and
    // zero rows give no rate.
    const struct { const char *what; qint64 rows; qint64 msAfter; std::optional<double> rate; } cases[] = {
        {"one minute at 5500", 330000, 60000, 5500.0},
        {"half a second", 100, 500, 200.0},
        {"written before its name's time", 100, -1000, std::nullopt},
        {"no time between", 100, 0, std::nullopt},
        {"no rows", 0, 1000, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto e = rv::estimateRate(c.rows, name, created.addMSecs(c.msAfter));
        EXPECT_EQ(e.samplesPerSecond, c.rate);
        // A basis text is given even when there is no rate.
        EXPECT_FALSE(e.basis.isEmpty());
    }
    // A name without a time leaves no starting point, so there is no rate.
    EXPECT_FALSE(rv::estimateRate(100, QStringLiteral("other.csv"), created.addSecs(1)).samplesPerSecond);

    // From a real file's own last-modified time.
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The modification time is set 4 s after the name's time, so 22000 rows read from the real
    // file give 22000 / 4 = 5500.
    ASSERT_TRUE(f.setFileTime(created.addSecs(4), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(rv::estimateRate(22000, path).samplesPerSecond, 5500.0);
}

// Until an override is set, rate() returns the estimate. setOverride refuses zero, negative and
// infinite rates by returning false and storing nothing.
TEST(RecordingRate, theUsersRateIsRememberedPerFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
    const QString a = dir.filePath(QStringLiteral("log2024-03-05T14:07:09.000.csv"));
    const QString b = dir.filePath(QStringLiteral("log2024-03-05T14:08:00.000.csv"));
    rv::RateEstimate estimate;
    estimate.samplesPerSecond = 5480.0;
    {
        rv::Preferences prefs(ini);
        rv::RecordingRates rates(prefs);
        EXPECT_EQ(rates.rate(a, estimate), 5480.0);
        EXPECT_TRUE(rates.setOverride(a, 5500.0));
        EXPECT_FALSE(rates.setOverride(b, 0.0));
        EXPECT_FALSE(rates.setOverride(b, -3.0));
        EXPECT_FALSE(rates.setOverride(b, std::numeric_limits<double>::infinity()));
    }
    rv::Preferences prefs(ini); // a later run
    rv::RecordingRates rates(prefs);
    EXPECT_EQ(rates.override(a), 5500.0);
    EXPECT_EQ(rates.rate(a, estimate), 5500.0);
    // b's refused overrides left nothing stored, so b falls back to the estimate.
    EXPECT_EQ(rates.override(b), std::nullopt);
    EXPECT_EQ(rates.rate(b, estimate), 5480.0);
    // Clearing the override makes rate() fall back to the estimate again.
    rates.clearOverride(a);
    EXPECT_EQ(rates.rate(a, estimate), 5480.0);
}

} // namespace

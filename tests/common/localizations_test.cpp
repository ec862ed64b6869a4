#include "common/localizations.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

using rv::DwLocalizations;

TEST(Localizations, everyTableEntryTranslatesExactly)
{
    // The fixture is an independent copy of the string table: number, Chinese, English.
    QFile f(QStringLiteral(RV_TEST_FIXTURES "/common/fixtures/localizations.tsv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const DwLocalizations en(false);
    const DwLocalizations zh(true);
    int entries = 0;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cols = line.split(QLatin1Char('\t'));
        ASSERT_EQ(cols.size(), 3) << line.toStdString();
        QString chinese = cols[1];
        QString english = cols[2];
        ASSERT_TRUE(english.endsWith(QLatin1Char('|')));
        english.chop(1);
        chinese.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        english.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        EXPECT_EQ(en.toLocal(chinese), english) << "entry " << cols[0].toStdString();
        EXPECT_EQ(zh.toLocal(chinese), chinese);
        ++entries;
    }
    EXPECT_EQ(entries, 238);
    // The table holds every entry of the fixture, and the texts the program added since (each
    // new user-facing text comes with its English form).
    EXPECT_GE(DwLocalizations::tableSize(), 238);
}

TEST(Localizations, missingEntriesBecomeEmptyInEnglishOnly)
{
    const DwLocalizations en(false);
    const DwLocalizations zh(true);
    EXPECT_EQ(en.toLocal(QStringLiteral("电机未连接!")), QStringLiteral("Motor not connected!"));
    EXPECT_EQ(en.toLocal(QStringLiteral("Motor not connected!")), QString());
    EXPECT_EQ(en.toLocal(QStringLiteral("PING电机")), QString());
    EXPECT_EQ(zh.toLocal(QStringLiteral("Motor not connected!")), QStringLiteral("Motor not connected!"));
    // Suffixes are appended after the lookup and never translated.
    EXPECT_EQ(en.toLocal(QStringLiteral("电机状态从")) + QStringLiteral("IDLE") + en.toLocal(QStringLiteral("转到")),
              QStringLiteral("Motor state transition from IDLE to "));
}

TEST(Localizations, chineseForEveryChineseLocale)
{
    struct Case
    {
        const char *locale;
        bool chinese;
    };
    for (const Case c : {Case{"zh_CN", true}, Case{"zh_TW", true}, Case{"en_US", false}, Case{"fr_FR", false}, Case{"C", false}})
        EXPECT_EQ(DwLocalizations::forLocale(QLocale(QString::fromLatin1(c.locale))).isChinese(), c.chinese) << c.locale;
    EXPECT_TRUE(DwLocalizations::isSupported(QLocale(QStringLiteral("zh_TW"))));
    EXPECT_FALSE(DwLocalizations::isSupported(QLocale(QStringLiteral("fr_FR"))));
}

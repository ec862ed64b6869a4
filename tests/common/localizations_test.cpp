/*
 * Checks the two-language text lookup from several sides. Every row of a separate fixture table
 * must translate exactly in English and stay itself in Chinese. Keys missing from the table come
 * back empty in English but unchanged in Chinese. Every Chinese key passed as a literal to a
 * lookup anywhere under the source tree must have an English entry. Locale selection and the
 * Chinese rendering of English failure reasons from lower layers are checked too, and each test
 * builds its own lookup objects.
 */
#include "common/localization_table.h"
#include "common/localizations.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

using rv::DwLocalizations;

TEST(Localizations, everyTableEntryTranslatesExactly)
{
    // The fixture is an independent copy of the string table: number, Chinese, English.
    QFile f(QStringLiteral(RV_TEST_FIXTURES "/common/fixtures/localizations.tsv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Blank lines, including the one after a final newline, are dropped by skipping empty parts; a
    // carriage return would stay on the English column and fail the pipe check below.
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
        // Each English column must end in a pipe, which is chopped before comparing, so any spaces
        // before it are part of the expected text, as in a translation that ends in "to ".
        ASSERT_TRUE(english.endsWith(QLatin1Char('|')));
        english.chop(1);
        // The fixture writes line breaks as a backslash followed by n; both columns get real
        // newlines before the lookup, so entries with embedded breaks compare equal.
        chinese.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        english.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        EXPECT_EQ(en.toLocal(chinese), english) << "entry " << cols[0].toStdString();
        EXPECT_EQ(zh.toLocal(chinese), chinese);
        ++entries;
    }
    // The count pins the fixture at 245 rows, so a row lost or added in the copy fails here.
    EXPECT_EQ(entries, 245);
    // The program's own texts come after the fixture's; no key twice.
    EXPECT_EQ(DwLocalizations::tableSize(), static_cast<int>(rv::kLocalizedTextCount));
}

TEST(Localizations, missingEntriesBecomeEmptyInEnglishOnly)
{
    const DwLocalizations en(false);
    const DwLocalizations zh(true);
    EXPECT_EQ(en.toLocal(QStringLiteral("电机未连接!")), QStringLiteral("Motor not connected!"));
    // The lookup goes one way only: an English text is no key, so it becomes empty in English,
    // while the Chinese instance returns any text unchanged, translated or not.
    EXPECT_EQ(en.toLocal(QStringLiteral("Motor not connected!")), QString());
    EXPECT_EQ(en.toLocal(QStringLiteral("没有译文的文本")), QString());
    EXPECT_EQ(zh.toLocal(QStringLiteral("Motor not connected!")), QStringLiteral("Motor not connected!"));
    // Suffixes are appended after the lookup and never translated.
    EXPECT_EQ(en.toLocal(QStringLiteral("电机状态从")) + QStringLiteral("IDLE") + en.toLocal(QStringLiteral("转到")),
              QStringLiteral("Motor state transition from IDLE to "));
}

TEST(Localizations, everyLiteralKeyInTheSourcesHasAnEnglishEntry)
{
    // A key without an entry renders empty in English: a blank log line or label. The keys
    // are gathered from the sources themselves, so a new log line cannot forget its entry.
    const QRegularExpression lookup(QStringLiteral(R"re(\b(?:toLocal|local)\(\s*QStringLiteral\("([^"]*)"\))re"));
    // Only captured keys holding a character of the common CJK ideograph block are counted;
    // English-only literals passed through the same calls are skipped.
    const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    const DwLocalizations en(false);
    int keys = 0;
    // Walks every .cpp and .h file below the source directory given at build time, recursively;
    // the pattern only sees a key written literally inside QStringLiteral, so keys built at run
    // time escape this check.
    QDirIterator it(QStringLiteral(RV_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = lookup.globalMatch(text); m.hasNext();) {
            const QString key = m.next().captured(1);
            if (!key.contains(chinese))
                continue;
            ++keys;
            EXPECT_FALSE(en.toLocal(key).isEmpty()) << key.toStdString() << " in " << f.fileName().toStdString();
        }
    }
    EXPECT_GT(keys, 20); // the scan found the program's lookups at all
}

TEST(Localizations, chineseForEveryChineseLocale)
{
    struct Case
    {
        const char *locale;
        bool chinese;
    };
    // Both Simplified and Traditional Chinese locales choose the Chinese lookup; every other
    // locale tried here, the C locale included, picks English.
    for (const Case c : {Case{"zh_CN", true}, Case{"zh_TW", true}, Case{"en_US", false}, Case{"fr_FR", false}, Case{"C", false}})
        EXPECT_EQ(DwLocalizations::forLocale(QLocale(QString::fromLatin1(c.locale))).isChinese(), c.chinese) << c.locale;
    EXPECT_TRUE(DwLocalizations::isSupported(QLocale(QStringLiteral("zh_TW"))));
    EXPECT_FALSE(DwLocalizations::isSupported(QLocale(QStringLiteral("fr_FR"))));
}

TEST(FailureReasons, englishReasonsOfTheLowerLayersReadInChinese)
{
    // reason() maps an English failure text to Chinese only in a context built with true; the
    // English context returns its input as is.
    const rv::UiContext zh(true);
    const rv::UiContext en(false);
    const struct
    {
        const char *english;
        const char *chinese;
    } cases[] = {
        {"read-only", "只读"},
        {"Failed to program the file to the board", "无法将固件文件写入电路板"},
        {"not a writable value (uint64)", "不是可写入的值 (uint64)"},
        {"out of range for int32 (-2147483648..2147483647)", "超出取值范围 int32 (-2147483648..2147483647)"},
        {"short answer: 2 of 4 bytes", "应答不完整: 2 of 4 bytes"},
        {"something nobody has a text for", "something nobody has a text for"},
    };
    // Rows with a variable tail, such as a type name, a range or a byte count, show that only the
    // known leading phrase is replaced and the rest is kept verbatim; an unknown text passes
    // through in both languages.
    for (const auto &c : cases) {
        EXPECT_EQ(zh.reason(QString::fromUtf8(c.english)), QString::fromUtf8(c.chinese)) << c.english;
        EXPECT_EQ(en.reason(QString::fromUtf8(c.english)), QString::fromUtf8(c.english));
    }
}

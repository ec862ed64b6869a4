/*
 * Tests two theme helpers: choosing the interface locale from the system's preference list, and
 * deriving the ten-shade Material swatch from the primary base colour. The locale cases pass each
 * list with the supported locales and compare the resolved name. The swatch cases compare shades
 * worked out by hand.
 */
#include "ui/shell/theme.h"

#include <gtest/gtest.h>

namespace {

TEST(LocaleListener, chineseFirstPreferenceGivesChineseElseEnglish)
{
    using Prefs = std::optional<QList<QLocale>>;
    // Only the first preference decides. Any Chinese variant maps to zh_CN; any other language, an
    // empty list or no list at all maps to en_US.
    const struct
    {
        const char *name;
        Prefs preferred;
        const char *expected;
    } cases[] = {
        {"zh-CN", QList<QLocale>{QLocale("zh_CN")}, "zh_CN"},
        {"zh-TW", QList<QLocale>{QLocale("zh_TW")}, "zh_CN"},
        {"zh-HK then en", QList<QLocale>{QLocale("zh_HK"), QLocale("en_US")}, "zh_CN"},
        {"fr-FR", QList<QLocale>{QLocale("fr_FR")}, "en_US"},
        {"en-GB", QList<QLocale>{QLocale("en_GB")}, "en_US"},
        {"fr-FR then zh-CN: only the first counts", QList<QLocale>{QLocale("fr_FR"), QLocale("zh_CN")}, "en_US"},
        {"empty list", QList<QLocale>{}, "en_US"},
        {"absent", std::nullopt, "en_US"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QLocale resolved = rv::localeListener(c.preferred, rv::supportedLocales());
        EXPECT_EQ(resolved.name(), QString::fromLatin1(c.expected));
        // Whatever the input, the result must be one of the supported locales.
        EXPECT_TRUE(rv::supportedLocales().contains(resolved));
    }
}

TEST(MaterialColor, shadesOfTheProductBlue)
{
    // kPrimaryBase must be 47,144,255, which shade 500 returns unchanged.
    const rv::MaterialSwatch swatch = rv::createMaterialColor(rv::kPrimaryBase);
    EXPECT_EQ(swatch.primary, QColor(47, 144, 255));
    EXPECT_EQ(swatch.shades.keys(), (QList<int>{50, 100, 200, 300, 400, 500, 600, 700, 800, 900}));

    // Worked by hand from c + round((255 - c or c) * (0.5 - s)).
    const struct
    {
        int key;
        QColor expected;
    } cases[] = {
        {50, QColor(141, 194, 255)},  // 47 + round(208 * 0.45 = 93.6), 144 + round(111 * 0.45 = 49.95)
        {300, QColor(89, 166, 255)},  // 47 + round(41.6), 144 + round(22.2)
        {500, QColor(47, 144, 255)},  // strength 0.5: the base itself
        {600, QColor(42, 130, 229)},  // blue: 255 + round(-25.5) = 229, half away from zero
        {800, QColor(33, 101, 178)},  // blue: 255 + round(-76.5) = 178
        {900, QColor(28, 86, 153)},   // 47 - round(18.8), 144 - round(57.6), 255 - 102
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Each shade is also checked for full opacity, since the expected colours are given
        // without alpha.
        EXPECT_EQ(swatch.shade(c.key), c.expected);
        EXPECT_EQ(swatch.shade(c.key).alpha(), 255);
    }
}

} // namespace

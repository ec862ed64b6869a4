/*
 * Tests the helpers that turn parameter values into display text and parse typed text back, and
 * the helpers behind the serial port selector. Display text keeps a decimal point whatever the C
 * library locale, and each parser returns an empty optional for text outside its form or range.
 * Gear and zero conversions return empty for a zero gear or a result that cannot be stored, and
 * the bridge check accepts only unicast IPv4 dotted quads.
 */
#include "paramrows/value_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <optional>

using namespace rv::paramrows;
using rv::Number;

namespace {

TEST(ValueFormat, displayFormatsPrintInTheCLocale)
{
    // A German C library locale must not turn points into commas.
    const char *old = std::setlocale(LC_ALL, nullptr);
    // The string setlocale returns may be overwritten by the next setlocale call, so it is copied
    // first; if de_DE.UTF-8 is missing, the switch fails and the test runs in the current locale.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");

    // Every formatter call runs while the German locale is set. A real keeps ".0", fixedText
    // rounds to its decimals and gives empty text for NaN or infinity, and integerPartText drops
    // the fraction toward zero, so -24.9 prints "-24".
    const struct
    {
        QString got;
        const char *expected;
    } cases[] = {
        {plainText(Number::integer(24)), "24"},
        {plainText(Number::real(5.0)), "5.0"},
        {plainText(Number::real(1e-7)), "1e-7"},
        {plainText(Number::real(0.25)), "0.25"},
        {fixedText(6, 2), "6.00"},
        {fixedText(0.1234, 3), "0.123"},
        {fixedText(0.000241, 6), "0.000241"},
        {fixedText(-1.005, 1), "-1.0"},
        {fixedText(std::numeric_limits<double>::quiet_NaN(), 2), ""},
        {fixedText(std::numeric_limits<double>::infinity(), 2), ""},
        {integerPartText(Number::real(24.9)), "24"},
        {integerPartText(Number::real(-24.9)), "-24"},
        {integerPartText(Number::integer(90)), "90"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, QString::fromUtf8(c.expected));

    // The restore always runs, because EXPECT_EQ does not end the test.
    std::setlocale(LC_ALL, saved.c_str());
}

// Takes trimmed decimal digits with an optional sign only; any fraction, even "5.0", an exponent,
// hex or a comma yields nothing.
TEST(ValueFormat, integerRuleTakesDecimalInt32Only)
{
    const struct
    {
        const char *text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"7", 7},
        {" -12 ", -12},
        {"+3", 3},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
        {"2147483648", std::nullopt},   // beyond int32: would wrap on the wire
        {"3000000000", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"5.5", std::nullopt},
        {"5.0", std::nullopt},
        {"1e3", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseInt32(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// A bare leading or trailing point and exponents are accepted, but only within float32's finite
// range; NaN and infinity spellings fail in any case.
TEST(ValueFormat, realRuleTakesFiniteFloat32Numbers)
{
    const struct
    {
        const char *text;
        std::optional<double> expected;
    } cases[] = {
        {"0.25", 0.25},
        {"600", 600.0},
        {"0.", 0.0},
        {".5", 0.5},
        {"-1e-3", -0.001},
        {" 2.5 ", 2.5},
        {"3.4028235e38", 3.4028235e38},
        {"-3.4028235e38", -3.4028235e38},
        {"3.5e38", std::nullopt},       // arrives as infinity
        {"1e300", std::nullopt},
        {"NaN", std::nullopt},
        {"Infinity", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0,25", std::nullopt},          // the user's decimal comma is no number here
        {"1.2.3", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"e5", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseReal(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(ValueFormat, truncatedRealAndDurationsKeepToTheirRanges)
{
    // 3e9 parses as a real yet yields nothing, so the truncated result is range-checked.
    EXPECT_EQ(parseRealTruncated(u"24.9"), 24);
    EXPECT_EQ(parseRealTruncated(u"-24.9"), -24);
    EXPECT_EQ(parseRealTruncated(u"90"), 90);
    EXPECT_EQ(parseRealTruncated(u"3e9"), std::nullopt);
    EXPECT_EQ(parseRealTruncated(u"x"), std::nullopt);

    // The second argument is the largest accepted value, inclusive; negative values and fractions
    // fail.
    EXPECT_EQ(parseUnsigned(u"0", 65535), 0);
    EXPECT_EQ(parseUnsigned(u"65535", 65535), 65535);
    EXPECT_EQ(parseUnsigned(u"65536", 65535), std::nullopt);
    EXPECT_EQ(parseUnsigned(u"-1", 65535), std::nullopt);
    EXPECT_EQ(parseUnsigned(u"4294967295", 4294967295LL), 4294967295LL);
    EXPECT_EQ(parseUnsigned(u"4294967296", 4294967295LL), std::nullopt);
    EXPECT_EQ(parseUnsigned(u"1.5", 65535), std::nullopt);
}

TEST(ValueFormat, gearConversionsRefuseAZeroGear)
{
    // turnsToOutputRpm(75, 6) = 75 × 60 / 6 = 750 and outputRpmToTurns(600, 6) = 600 × 6 / 60 =
    // 60; zeroCountsToRad(16384) = 2π × 16384 / 65536 = π/2.
    EXPECT_EQ(turnsToOutputRpm(75, 6), 750.0);
    EXPECT_EQ(turnsToOutputRpm(30, 6), 300.0);
    EXPECT_EQ(turnsToOutputRpm(75, 0), std::nullopt);
    EXPECT_EQ(turnsToOutputRpm(std::numeric_limits<double>::quiet_NaN(), 6), std::nullopt);
    EXPECT_EQ(outputRpmToTurns(600, 6), 60.0);
    EXPECT_EQ(outputRpmToTurns(120, 6), 12.0);
    EXPECT_EQ(outputRpmToTurns(600, 0), std::nullopt);
    // 3e38 × 600 / 60 = 3e39, above float32's largest finite value.
    EXPECT_EQ(outputRpmToTurns(3e38, 600), std::nullopt); // the stored value would leave float32
    EXPECT_NEAR(*zeroTurnsToRad(6, 6), 6.283185307179586, 1e-12);
    EXPECT_EQ(zeroTurnsToRad(1, 0), std::nullopt);
    EXPECT_NEAR(zeroCountsToRad(16384), 1.5707963267948966, 1e-12);
}

TEST(ValueFormat, numericEqualityIgnoresTheKind)
{
    EXPECT_TRUE(numericallyEqual(Number::integer(1), Number::real(1.0)));
    // 2147483647 is exactly representable as a double, so the largest int32 matches its real form.
    EXPECT_TRUE(numericallyEqual(Number::integer(2147483647), Number::real(2147483647.0)));
    EXPECT_FALSE(numericallyEqual(Number::integer(1), Number::real(1.5)));
    EXPECT_TRUE(numericallyEquals(Number::real(1.0), 1));
}

TEST(ValueFormat, bridgeAddressMustBeAUnicastIpv4Address)
{
    const struct
    {
        const char *text;
        bool ok;
    } cases[] = {
        {"127.0.0.2", true},      {"192.168.1.50", true},  {" 10.0.0.1 ", true},
        {"223.255.255.254", true}, {"0.0.0.0", false},      {"255.255.255.255", false},
        {"224.0.0.1", false},     {"239.1.2.3", false},     {"240.0.0.1", false},
        {"256.1.1.1", false},     {"1.2.3", false},         {"1.2.3.4.5", false},
        {"01.2.3.4", false},      {"1.2.3.-4", false},      {"a.b.c.d", false},
        {"", false},              {"::1", false},           {"1..2.3", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isUnicastIpv4(QString::fromUtf8(c.text)), c.ok) << c.text;
}

} // namespace

#include "paramrows/serial_ports.h"

namespace {

TEST(SerialPorts, theSelectorListsBridgeOnlyFirstAndShowsWhereTheLinkRuns)
{
    const QString none = QStringLiteral("unknown");
    // Later duplicates are dropped in first-seen order, and portEntries puts the none entry ahead
    // of the ports.
    const QStringList ports = uniquePorts({"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyUSB0", "/dev/pts/3"});
    EXPECT_EQ(ports, (QStringList{"/dev/ttyUSB0", "/dev/ttyS0", "/dev/pts/3"}));
    EXPECT_EQ(portEntries(ports, none), (QStringList{none, "/dev/ttyUSB0", "/dev/ttyS0", "/dev/pts/3"}));

    const struct
    {
        const char *name;
        std::optional<QString> stored;
        std::optional<QString> open;
        QString shown;
    } cases[] = {
        {"the port the link has open", QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/pts/3"), "/dev/pts/3"},
        {"the stored port, opened on the next pass", QStringLiteral("/dev/pts/3"), std::nullopt, "/dev/pts/3"},
        // Never the first port present: the link would not use it.
        {"a stored port that is gone: the bridge", QStringLiteral("/dev/ttyACM9"), std::nullopt, none},
        {"nothing stored: the bridge", std::nullopt, std::nullopt, none},
        {"bridge only stored", none, std::nullopt, none},
    };
    // An open port is shown ahead of the stored one; a stored port is shown only while it is
    // listed, otherwise the none entry.
    for (const auto &c : cases)
        EXPECT_EQ(shownEntry(ports, c.stored, c.open, none), c.shown) << c.name;

    // Asked only when a connected motor's link would move.
    EXPECT_TRUE(choiceNeedsConfirmation(true, none, QStringLiteral("/dev/ttyS0")));
    EXPECT_TRUE(choiceNeedsConfirmation(true, QStringLiteral("/dev/ttyS0"), none));
    EXPECT_FALSE(choiceNeedsConfirmation(true, QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS0")));
    EXPECT_FALSE(choiceNeedsConfirmation(false, none, QStringLiteral("/dev/ttyS0")));

    // Applies at once only when both flags are false; either set defers it.
    EXPECT_EQ(bridgeAddressTakesEffect(false, false), BridgeChange::AppliesNow);
    EXPECT_EQ(bridgeAddressTakesEffect(true, false), BridgeChange::AppliesAtNextConnection);
    EXPECT_EQ(bridgeAddressTakesEffect(false, true), BridgeChange::AppliesAtNextConnection);
}

} // namespace

/*
 * Pins down the text form of Number values, which remember whether they hold an integer or a real.
 * Integers print bare, reals always carry a fraction or an exponent, and parse() reads the text
 * back to the same kind and value. appendRealText, which writes into a byte array, must give the
 * same text as toText. float32Text must give the shortest digits that read back to the same
 * single-precision float.
 */
#include "common/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using rv::Number;

TEST(NumberText, realsAndIntegersPrintTheirOwnWay)
{
    struct Case
    {
        Number value;
        const char *text;
    };
    // Whole reals keep a trailing .0; plain decimals run from 1e-6 up to 1e20 and exponent form is
    // used outside, as 1e-7 and 1e+21 show; digits are the shortest that read back to the same
    // double, so 0.1 + 0.2 keeps all 17.
    const Case cases[] = {
        {Number::integer(10), "10"},
        {Number::real(10.0), "10.0"},
        {Number::integer(-10), "-10"},
        {Number::real(0.0), "0.0"},
        {Number::real(-0.0), "-0.0"},
        {Number::real(4500.0), "4500.0"},
        {Number::real(0.000241), "0.000241"},
        {Number::real(static_cast<double>(0.091f)), "0.09099999815225601"},
        {Number::real(0.1 + 0.2), "0.30000000000000004"},
        {Number::real(0.000001), "0.000001"},
        {Number::real(1e-7), "1e-7"},
        {Number::real(1.5e-7), "1.5e-7"},
        {Number::real(-2.5e-9), "-2.5e-9"},
        {Number::real(1e20), "100000000000000000000.0"},
        {Number::real(1e21), "1e+21"},
        {Number::real(1.25e300), "1.25e+300"},
        {Number::real(123.456), "123.456"},
        {Number::real(-1.7976931348623157e308), "-1.7976931348623157e+308"},
        {Number::real(5e-324), "5e-324"},
        {Number::real(1.2345678901234568e17), "123456789012345680.0"},
        {Number::real(-1.234567890123456e-6), "-0.000001234567890123456"},
        {Number::real(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {Number::real(-std::numeric_limits<double>::infinity()), "-Infinity"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.value.toText().toStdString(), c.text);
        // Only reals go through appendRealText; the "x," prefix checks that it appends after
        // existing bytes instead of overwriting them.
        if (c.value.isReal()) {
            QByteArray appended("x,");
            rv::appendRealText(appended, c.value.toDouble());
            EXPECT_EQ(appended.toStdString(), std::string("x,") + c.text) << "the data log's form of a real is the same text";
        }
    }
}

TEST(NumberText, parseReadsBackWhatWasPrintedWithItsKind)
{
    const Number values[] = {Number::integer(0), Number::integer(-2147483648LL), Number::real(10.0),
                             Number::real(static_cast<double>(0.091f)), Number::real(1e-7), Number::real(1e21),
                             Number::real(-123.5)};
    for (const auto &v : values) {
        // The text must carry the kind back: "10.0" parses as a real and "0" as an integer, which
        // matters because equality also compares kinds.
        const auto back = Number::parse(v.toText());
        ASSERT_TRUE(back.has_value()) << v.toText().toStdString();
        EXPECT_EQ(*back, v) << v.toText().toStdString();
    }
}

TEST(NumberText, parseRejectsWhatIsNotANumber)
{
    // Empty and blank input, comma decimals, hex, trailing letters and a lone sign are all
    // rejected; the 20-digit integer text is rejected too rather than read as a real.
    for (const char *bad : {"", " ", "abc", "1,5", "1.2.3", "-", "0x10", "12abc", "99999999999999999999"})
        EXPECT_FALSE(Number::parse(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(NumberValue, realTruncatesTowardZeroWhenAskedForAnInteger)
{
    EXPECT_EQ(Number::real(2.9).toInt(), 2);
    // Conversion truncates toward zero, so -2.9 gives -2, not -3, and NaN gives 0.
    EXPECT_EQ(Number::real(-2.9).toInt(), -2);
    EXPECT_EQ(Number::real(std::nan("")).toInt(), 0);
    EXPECT_FALSE(Number::integer(1) == Number::real(1.0));
}

TEST(NumberText, float32TextGivesTheShortestDigitsOfTheSingle)
{
    const struct
    {
        double value;
        const char *text;
    } cases[] = {
        {static_cast<double>(2.3f), "2.3"},     // as a motor reports it: 2.299999952316284
        {static_cast<double>(0.091f), "0.091"},
        {2.3, "2.3"},                           // a double rounds to its single first
        {0.1234567891, "0.12345679"},
        {600.0, "600.0"},                       // a real keeps its fractional part
        {static_cast<double>(1.5e-7f), "1.5e-7"},
        {-0.0, "-0.0"},
        {1e300, "1e+300"},                      // beyond a single: the double's own text, never Infinity
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    // Each value is first rounded to the nearest single, then printed with the fewest digits that
    // give that single back, so 0.1234567891 becomes 0.12345679; values beyond the single range
    // print as the double, and whole values keep .0 as in toText.
    for (const auto &c : cases)
        EXPECT_EQ(rv::float32Text(c.value).toStdString(), c.text) << c.value;
}

// Angles as the dials show them: always in [0, 360) and never "360.0" or "nan".
#include "common/angles.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <limits>
#include <numbers>

namespace rv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// As the dials print it.
QString shown(double degrees)
{
    return QString::number(degrees, 'f', 1);
}

TEST(Angles, radiansShowOnTheDialWithinOneTurn)
{
    const struct
    {
        double radians;
        const char *shown;
    } cases[] = {
        {0, "0.0"},
        {-0.0, "0.0"},
        {kPi / 2, "90.0"},
        {-kPi / 2, "270.0"},
        {2 * kPi, "0.0"},
        {5 * kPi, "180.0"},
        {-4 * kPi - 1, "302.7"},
        {1e-18, "0.0"},
        {-1e-18, "0.0"},     // a hair below zero: not a full turn
        {-1e-300, "0.0"},
        {-1e-5, "0.0"},      // 359.9994° prints as 360.0
        {-0.0009, "359.9"},  // 359.948°
        {kInf, "0.0"},
        {-kInf, "0.0"},
        {kNaN, "0.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.radians);
        const double d = dialDegreesFromRadians(c.radians);
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 360.0);
        EXPECT_FALSE(std::signbit(d));
        EXPECT_EQ(shown(d), QString::fromLatin1(c.shown));
    }
    // However large, a finite angle stays a number on the dial (the typed 1e308° comes back in
    // radians from the drive; scaled back naively it overflows to infinity and shows "nan").
    for (double huge : {1e300, -1e300, degreesToRadians(1e308), degreesToRadians(-1.7e308),
                        std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(huge);
        const double d = dialDegreesFromRadians(huge);
        EXPECT_TRUE(std::isfinite(d));
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 360.0);
    }
}

TEST(Angles, degreesShowOnTheDialWithinOneTurn)
{
    const struct
    {
        double degrees;
        const char *shown;
    } cases[] = {
        {0, "0.0"},       {90, "90.0"},     {400, "40.0"},   {-90, "270.0"}, {720.5, "0.5"},
        {359.9, "359.9"}, {359.96, "0.0"},  {-0.04, "0.0"},  {-1e-16, "0.0"}, {1e308, "296.0"},
        {kNaN, "0.0"},    {-kInf, "0.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(shown(dialDegrees(c.degrees)), QString::fromLatin1(c.shown));
    }
}

TEST(Angles, radiansAndDegreesConvertBothWays)
{
    EXPECT_DOUBLE_EQ(radiansToDegrees(kPi), 180.0);
    EXPECT_DOUBLE_EQ(degreesToRadians(180.0), kPi);
    EXPECT_DOUBLE_EQ(radiansToDegrees(-kPi / 4), -45.0);
    EXPECT_DOUBLE_EQ(radiansToDegrees(degreesToRadians(123.456)), 123.456);
}

} // namespace
} // namespace rv

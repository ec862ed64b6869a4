#include "motor/motion_targets.h"
#include "motor/parameter_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

using rv::Number;

namespace {

constexpr double kPi = std::numbers::pi;

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(static_cast<char>(v));
    return out;
}

TEST(PositionTarget, staysInTheRevolutionTheMotorIsIn)
{
    const struct
    {
        double last;
        double position;
        double expected;
    } cases[] = {
        {7.0, kPi, 3 * kPi},            // the revolution that starts at 2π
        {-1.0, 0.5, -2 * kPi + 0.5},    // negative positions: the lower multiple of 2π
        {0.0, 1.0, 1.0},
        {2 * kPi, 0.25, 2 * kPi + 0.25},
        {-7.0, 0.0, -4 * kPi},
        {1.0, -0.5, -0.5},              // the angle itself may be negative
    };
    for (const auto &c : cases)
        EXPECT_NEAR(rv::positionTarget(c.last, c.position), c.expected, 1e-12) << c.last << " " << c.position;
}

TEST(RampBlocks, aspepTargetsAndDurationsLittleEndian)
{
    const rv::MotorUnits units(rv::defaultParameters()); // G = 6
    // 100 rpm at the output is 600 at the motor; SpeedUnit plays no part in commands.
    EXPECT_EQ(rv::speedRampBlock(units, 100.0, 100), bytes({0x58, 0x02, 0x00, 0x00, 0x64, 0x00}));
    // 90.09 N·m at the output is 15.015 at the motor, 165 A, full scale.
    EXPECT_EQ(rv::torqueRampTarget(units, 6 * 0.091 * 165), 32768);
    EXPECT_EQ(rv::torqueRampBlock(units, 6 * 0.091 * 165, 300), bytes({0x00, 0x80, 0x00, 0x00, 0x2C, 0x01}));
    // 3π at the output is nine motor revolutions of 65536 counts.
    const double target = rv::positionTarget(7.0, kPi);
    EXPECT_EQ(rv::positionRampTarget(units, target), 589824);
    EXPECT_EQ(rv::positionRampBlock(units, target, 500), bytes({0x00, 0x00, 0x09, 0x00, 0xF4, 0x01, 0x00, 0x00}));
    // Negative targets in two's complement; truncation toward zero.
    EXPECT_EQ(rv::speedRampBlock(units, -100.5, 0), bytes({0xA5, 0xFD, 0xFF, 0xFF, 0x00, 0x00}));
}

TEST(RampBlocks, durationsKeepTheirLowBytes)
{
    const rv::MotorUnits units(rv::defaultParameters());
    // 70000 ms = 0x11170: the 2-byte form keeps 0x1170.
    EXPECT_EQ(rv::speedRampBlock(units, 0.0, 70000)->mid(4), bytes({0x70, 0x11}));
    EXPECT_EQ(rv::positionRampBlock(units, 0.0, 70000)->mid(4), bytes({0x70, 0x11, 0x01, 0x00}));
}

TEST(RampBlocks, targetsTheRegisterCannotHoldAreRefusedNotSaturated)
{
    // A saturated target still drives the motor (full speed, full current, a far-away position).
    const rv::MotorUnits units(rv::defaultParameters()); // G = 6
    const double inf = std::numeric_limits<double>::infinity();
    const double int32Max = std::numeric_limits<std::int32_t>::max();
    const struct
    {
        const char *what;
        std::optional<QByteArray> block;
    } refused[] = {
        {"speed 1e12", rv::speedRampBlock(units, 1e12, 100)},
        {"speed -inf", rv::speedRampBlock(units, -inf, 100)},
        {"speed NaN", rv::speedRampBlock(units, std::nan(""), 100)},
        {"torque 1e9", rv::torqueRampBlock(units, 1e9, 100)},
        {"torque inf", rv::torqueRampBlock(units, inf, 100)},
        {"position -1e9", rv::positionRampBlock(units, -1e9, 100)},
        {"position NaN", rv::positionRampBlock(units, std::nan(""), 100)},
    };
    for (const auto &c : refused)
        EXPECT_FALSE(c.block.has_value()) << c.what;

    // At the range ends, with G = 1: truncation first, then the range.
    auto parameters = rv::defaultParameters();
    parameters.insert(rv::param::GearRatio, Number::integer(1));
    const rv::MotorUnits direct(parameters);
    const double int32Min = std::numeric_limits<std::int32_t>::min();
    const struct
    {
        double speed;
        std::optional<std::int32_t> target;
    } ends[] = {
        {int32Max, std::numeric_limits<std::int32_t>::max()},
        {int32Max + 0.9, std::numeric_limits<std::int32_t>::max()},
        {int32Max + 1, std::nullopt},
        {int32Min, std::numeric_limits<std::int32_t>::min()},
        {int32Min - 0.5, std::numeric_limits<std::int32_t>::min()},
        {int32Min - 1, std::nullopt},
    };
    for (const auto &c : ends)
        EXPECT_EQ(rv::speedRampTarget(direct, c.speed), c.target) << std::fixed << c.speed;
}

TEST(UsbTargets, valuesBeyondTheDriversFloatAreRefused)
{
    const rv::MotorUnits units(rv::defaultParameters());
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(rv::usbSpeedTarget(units, std::nan("")).has_value());
    EXPECT_FALSE(rv::usbSpeedTarget(units, 1e308).has_value());
    EXPECT_FALSE(rv::usbTorqueTarget(units, -inf, 1).has_value());
    EXPECT_FALSE(rv::usbPositionTarget(units, inf).has_value());
    EXPECT_TRUE(rv::usbSpeedTarget(units, 1e30).has_value());
}

TEST(UsbTargets, motorShaftUnits)
{
    const rv::MotorUnits units(rv::defaultParameters());
    EXPECT_DOUBLE_EQ(*rv::usbSpeedTarget(units, 10.0), 1.0);
    EXPECT_DOUBLE_EQ(*rv::usbTorqueTarget(units, 6.0, -1), -1.0);
    EXPECT_DOUBLE_EQ(*rv::usbTorqueTarget(units, 6.0, 0), 1.0);
    EXPECT_DOUBLE_EQ(*rv::usbTorqueTarget(units, 6.0, 1), 1.0);
    EXPECT_DOUBLE_EQ(*rv::usbPositionTarget(units, 2 * kPi), 6.0);
    EXPECT_DOUBLE_EQ(*rv::usbPositionTarget(units, rv::positionTarget(-1.0, 0.5)), (0.5 - 2 * kPi) * 6 / (2 * kPi));
}

} // namespace

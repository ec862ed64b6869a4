/*
 * Checks how raw motor register values are converted into output-shaft units, and how MotorUnits
 * reads its scale factors from the parameter map. transformData takes a register id, a raw Number,
 * the parameters, a RuntimeState and the USB flag. It returns a real for the converted registers
 * and passes other registers through unchanged. It also moves lastPositionRad for the measured
 * position and reads the bus voltage from state.runtimeRegs. MotorUnits falls back to defaults
 * when the gear ratio, speed unit or torque constant is missing or unusable, and it logs one
 * warning until a usable value is seen again.
 */
#include "motor/conversions.h"
#include "motor/parameter_catalogue.h"
#include "motor_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using rv::Number;

namespace {

constexpr double kPi = std::numbers::pi;

// Describes one conversion: the register id, the raw input, the USB flag, the expected output and
// a trace label.
struct Case
{
    int id;
    Number raw;
    bool usb;
    double expected;
    const char *what;
};

TEST(TransformData, defaultParametersConvertToOutputShaftUnits)
{
    const auto parameters = rv::defaultParameters();
    // The defaults give G = 6 and U = 10. Speed 100 × (60 / 10) / 6 = 100, and USB speed 1.0 × 60
    // / 6 = 10. Raw current 32768 is 165 A. 65536 counts make one motor turn, which is 2π / 6 at
    // the output.
    const Case cases[] = {
        {88, Number::integer(100), false, 100.0, "speed: raw x (60 / U) / G"},
        {152, Number::integer(-100), false, -100.0, "speed reference"},
        {88, Number::real(1.0), true, 10.0, "USB speed in motor turns per second"},
        {2256, Number::integer(32768), false, 165.0, "current: 3.3 / (2 x Rs x Ag)"},
        {2000, Number::integer(-16384), false, -82.5, "phase current"},
        {2448, Number::real(16384.9), false, 82.5, "a real raw current is truncated first"},
        {2256, Number::real(1.5), true, 1.5, "USB currents arrive in amperes"},
        {2648, Number::integer(65536), false, 2 * kPi / 6, "one motor revolution"},
        {2648, Number::real(6.0), true, 2 * kPi, "USB position in motor turns"},
        {2649, Number::integer(65536), false, 2 * kPi / 6, "a key with its motor bit"},
        {6568, Number::integer(-65536), false, -2 * kPi / 6, "position reference"},
        {6568, Number::real(3.0), true, kPi, "USB position reference"},
        {2768, Number::integer(32768), false, kPi / 6, "electrical angle"},
        {2768, Number::integer(32768), true, kPi / 6, "electrical angle, same in USB mode"},
        {2832, Number::integer(100), true, 100.0, "electrical speed uses U in both modes"},
        {3344, Number::integer(60), false, 60.0, "second electrical speed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rv::RuntimeState state;
        const Number out = rv::transformData(c.id, c.raw, parameters, state, c.usb);
        // Every converted register comes back as a real, even when the raw value is an integer.
        EXPECT_TRUE(out.isReal());
        EXPECT_DOUBLE_EQ(out.toDouble(), c.expected);
    }
}

TEST(TransformData, speedsAreComputedInDoubleNotIntegerArithmetic)
{
    auto parameters = rv::defaultParameters();
    // G = 7 exposes integer division: 100 × 60 / 10 / 7 must be 600/7 ≈ 85.714, not a truncated
    // 85.
    parameters.insert(rv::param::GearRatio, Number::integer(7));
    rv::RuntimeState state;
    EXPECT_DOUBLE_EQ(rv::transformData(88, Number::integer(100), parameters, state, false).toDouble(), 600.0 / 7);
    EXPECT_DOUBLE_EQ(rv::transformData(88, Number::integer(1), parameters, state, true).toDouble(), 60.0 / 7);

    parameters.insert(rv::param::SpeedUnit, Number::integer(7));
    parameters.insert(rv::param::GearRatio, Number::integer(1));
    // With U = 7 and G = 1, 7 × 60 / 7 = 60 holds only if 60 / U is not computed in integers,
    // where it would give 8 and so 56.
    EXPECT_DOUBLE_EQ(rv::transformData(2832, Number::integer(7), parameters, state, false).toDouble(), 60.0);
}

TEST(TransformData, otherRegistersKeepTheirValueAndKind)
{
    const auto parameters = rv::defaultParameters();
    const struct
    {
        int id;
        Number raw;
        bool usb;
    } cases[] = {
        {1552, Number::integer(42), false}, {1424, Number::integer(240), false}, {1424, Number::real(24.1), true},
        {1488, Number::integer(0x2D1E), false}, {24, Number::integer(0x40), true}, {3224, Number::integer(2), true},
        {72, Number::integer(8), false},        {72, Number::integer(3), true},     {4242, Number::real(1.5), false},
    };
    for (const auto &c : cases) {
        rv::RuntimeState state;
        // Equality covers the kind as well as the value, so an integer must not come back as a
        // real.
        EXPECT_EQ(rv::transformData(c.id, c.raw, parameters, state, c.usb), c.raw) << c.id;
    }
}

TEST(TransformData, usbAxisStatesBecomeTheModelsCodes)
{
    const auto parameters = rv::defaultParameters();
    const struct
    {
        int raw;
        int code;
    } cases[] = {{1, 0}, {4, 2}, {7, 2}, {8, 6}, {3, 3}, {0, 0}, {6, 6}};
    for (const auto &c : cases) {
        rv::RuntimeState state;
        EXPECT_EQ(rv::transformData(72, Number::integer(c.raw), parameters, state, true), Number::integer(c.code)) << c.raw;
    }
}

TEST(TransformData, onlyTheMeasuredPositionMovesLastPosition)
{
    const auto parameters = rv::defaultParameters();
    rv::RuntimeState state;
    state.lastPositionRad = 9.0;
    // The reference and the electrical angle leave lastPositionRad at 9.0.
    rv::transformData(6568, Number::integer(65536), parameters, state, false);
    rv::transformData(2768, Number::integer(65536), parameters, state, false);
    EXPECT_EQ(state.lastPositionRad, 9.0);
    // −3 × 65536 counts is −3 × 2π / 6 = −π.
    rv::transformData(2648, Number::integer(-3 * 65536), parameters, state, false);
    EXPECT_DOUBLE_EQ(state.lastPositionRad, -kPi);
    // In USB mode, 0.75 of a turn is 0.75 × 2π / 6 = π/4.
    rv::transformData(2648, Number::real(0.75), parameters, state, true);
    EXPECT_DOUBLE_EQ(state.lastPositionRad, kPi / 4);
}

TEST(TransformData, voltagesScaleWithTheBusVoltageRegister)
{
    const auto parameters = rv::defaultParameters();
    rv::RuntimeState state;
    state.runtimeRegs.insert(1425, Number::integer(240)); // 24.0 V
    const Number v = rv::transformData(2512, Number::integer(32768), parameters, state, false);
    EXPECT_TRUE(v.isReal());
    EXPECT_DOUBLE_EQ(v.toDouble(), 0.01727160477110229);
    // A real raw value is truncated toward zero first, so −32768.7 gives the negative of the 32768
    // result.
    EXPECT_DOUBLE_EQ(rv::transformData(3600, Number::real(-32768.7), parameters, state, true).toDouble(), -0.01727160477110229);

    // With a zero bus voltage the result is exactly 0.0.
    state.runtimeRegs.insert(1425, Number::integer(0));
    EXPECT_EQ(rv::transformData(2576, Number::integer(1000), parameters, state, false).toDouble(), 0.0);
}

TEST(MotorUnits, currentConversionsRoundTripAtFullScale)
{
    const rv::MotorUnits units(rv::defaultParameters());
    EXPECT_DOUBLE_EQ(units.s16AToAmps(32768), 165.0);
    EXPECT_EQ(units.ampsToS16A(165.0), 32768); // 32768.00000000001 before truncation
    EXPECT_EQ(units.ampsToS16A(-165.0), -32768);
    // 0.00503 × 32768 / 165 ≈ 0.9989, which truncates to 0.
    EXPECT_EQ(units.ampsToS16A(0.00503), 0);   // toward zero, not to nearest
    // The default torque constant is 0.091; nmToAmps divides by it, and nmToOutput multiplies by G
    // = 6.
    EXPECT_DOUBLE_EQ(units.ampsToNm(165.0), 165.0 * 0.091);
    EXPECT_DOUBLE_EQ(units.nmToAmps(0.091), 1.0);
    EXPECT_DOUBLE_EQ(units.nmToOutput(1.0), 6.0);
}

TEST(MotorUnits, readsParametersAsTheyAreNow)
{
    auto parameters = rv::defaultParameters();
    parameters.insert(rv::param::Rshunt, Number::real(0.002));
    parameters.insert(rv::param::AmplificationGain, Number::real(5.0));
    parameters.insert(rv::param::TorqueConstant, Number::real(0.5));
    parameters.insert(rv::param::GearRatio, Number::real(2.5));
    // Rs 0.002 and Ag 5 still give 3.3 / (2 × 0.002 × 5) = 165 A at 32768, and a torque constant
    // of 0.5 turns 2 A into 1 N·m.
    const rv::MotorUnits units(parameters);
    EXPECT_DOUBLE_EQ(units.s16AToAmps(32768), 165.0);
    EXPECT_DOUBLE_EQ(units.ampsToNm(2.0), 1.0);
    EXPECT_DOUBLE_EQ(units.gearRatio(), 2.5);

    parameters.erase(rv::param::GearRatio);
    parameters.erase(rv::param::TorqueConstant);
    // With both entries erased, MotorUnits falls back to 6.0 and 0.091.
    const rv::MotorUnits fallback(parameters);
    EXPECT_DOUBLE_EQ(fallback.gearRatio(), 6.0);
    EXPECT_DOUBLE_EQ(fallback.torqueConstant(), 0.091);
}

TEST(MotorUnits, unusableGearRatioOrSpeedUnitFallsBackWithOneWarning)
{
    const struct
    {
        int id;
        Number bad;
        const char *name;
    } cases[] = {
        {rv::param::GearRatio, Number::integer(0), "GearRatio"},
        {rv::param::GearRatio, Number::real(std::nan("")), "GearRatio"},
        {rv::param::SpeedUnit, Number::integer(0), "SpeedUnit"},
        {rv::param::SpeedUnit, Number::real(-0.0), "SpeedUnit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bad.toText().toStdString() + " " + c.name);
        rv::MotorUnits{rv::defaultParameters()}; // a usable value re-arms the warning
        rv::test::freshLog();

        auto parameters = rv::defaultParameters();
        // A zero, NaN or negative-zero G or U must not reach the results; each conversion below
        // still gives the default answer.
        parameters.insert(c.id, c.bad);
        rv::RuntimeState state;
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(rv::transformData(88, Number::integer(100), parameters, state, false).toDouble(), 100.0);
            EXPECT_DOUBLE_EQ(rv::transformData(2648, Number::integer(65536), parameters, state, false).toDouble(), 2 * kPi / 6);
        }
        // The position conversions update lastPositionRad, which must stay finite.
        EXPECT_TRUE(std::isfinite(state.lastPositionRad));
        // Six conversions must produce exactly one warning naming the parameter.
        EXPECT_EQ(rv::test::logCount(QStringLiteral("%1 is ").arg(QLatin1String(c.name))), 1);
    }
}

TEST(MotorUnits, unusableTorqueConstantFallsBackWithOneWarning)
{
    // Torque targets are divided by it: 0 would ask for full-scale current, infinity for none.
    for (const Number bad : {Number::integer(0), Number::real(0.0), Number::real(std::nan("")),
                             Number::real(std::numeric_limits<double>::infinity()),
                             Number::real(-std::numeric_limits<double>::infinity())}) {
        SCOPED_TRACE(bad.toText().toStdString());
        rv::MotorUnits{rv::defaultParameters()}; // a usable value re-arms the warning
        rv::test::freshLog();

        auto parameters = rv::defaultParameters();
        parameters.insert(rv::param::TorqueConstant, bad);
        for (int i = 0; i < 3; ++i) {
            // Each pass builds a new MotorUnits, yet only one warning is expected over the three
            // passes.
            const rv::MotorUnits units(parameters);
            EXPECT_DOUBLE_EQ(units.torqueConstant(), 0.091);
            EXPECT_DOUBLE_EQ(units.nmToAmps(0.091), 1.0);
        }
        EXPECT_EQ(rv::test::logCount(QStringLiteral("TorqueConstant is ")), 1);
    }
}

} // namespace

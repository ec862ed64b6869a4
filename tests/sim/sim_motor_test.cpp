// The motor model behind the runtime registers, driven the way the host drives it: ramp blocks
// written through SET, START/STOP/fault acknowledge, registers read through GET and converted
// with the host's own formulas. Time is stepped explicitly.
#include "board_registers.h"
#include "motor_physics.h"
#include "sim_test_support.h"

#include <cmath>
#include <numbers>

using namespace rv::sim;
using namespace rv::sim::test;

namespace {

// The model's lag constants in milliseconds. They are used to predict how far the measured values
// trail their references.
constexpr std::int64_t kSpeedLagMs = 25;    // MotorPhysics::kSpeedLagS
constexpr std::int64_t kPositionLagMs = 15; // MotorPhysics::kPositionLagS

} // namespace

TEST(SimMotorModel, speedRampReachesItsTargetOverItsDurationWithAFirstOrderLag)
{
    // Ties the speed lag used below to the model's own constant.
    static_assert(MotorPhysics::kSpeedLagS * 1000 == kSpeedLagMs);
    struct Case
    {
        const char *name;
        double outputRpm;
        std::uint16_t durationMs;
        double expectedRpm; // what the host shows once settled
    };
    // The last case is limited because the 750 rpm expected at the output equals the model's 4500
    // rpm limit at the motor divided by host::kGear.
    const Case cases[] = {
        {"100 rpm in 100 ms", 100, 100, 100},
        {"backwards over a second", -250, 1000, -250},
        {"a step", 50, 0, 50},
        {"beyond MaxSpeedRpm (4500 at the motor) is held there", 1000, 200, 750},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        // A status of 0 means the board accepted the ramp block.
        ASSERT_EQ(bench.writeRaw(reg::kSpeedRamp, speedRampBlock(host::speedTarget(c.outputRpm), c.durationMs), 0), 0);
        ASSERT_EQ(bench.startMotor(0), 0);
        // The reference slope in output rpm per ms. For example, 100 rpm over 100 ms is 1 rpm per
        // ms.
        const double slopePerMs = c.durationMs > 0 ? c.expectedRpm / c.durationMs : 0;

        if (c.durationMs > 0) {
            // The reference is a straight line; a first-order lag following a line from rest
            // trails it by slope × lag × (1 - e^(-t / lag)).
            const std::int64_t half = c.durationMs / 2;
            EXPECT_NEAR(host::outputRpm(bench.read(reg::kSpeedRef, half)), c.expectedRpm / 2, 1.0);
            // Worked example for 100 rpm in 100 ms: at 50 ms the lag is 1 × 25 × (1 - e^-2), about
            // 21.6 rpm. The speed should then read near 50 - 21.6 = 28.4 rpm.
            const double lagging = slopePerMs * kSpeedLagMs * (1 - std::exp(-static_cast<double>(half) / kSpeedLagMs));
            EXPECT_NEAR(host::outputRpm(bench.read(reg::kSpeed, half)), c.expectedRpm / 2 - lagging, 1.5);
        } else {
            // A step answers like a first-order lag: 1 - 1/e of the way after one time constant.
            EXPECT_NEAR(host::outputRpm(bench.read(reg::kSpeed, kSpeedLagMs)), c.expectedRpm * (1 - std::exp(-1.0)), 1.0);
        }
        // Never past the target on the way.
        for (std::int64_t t = 0; t <= c.durationMs + 10 * kSpeedLagMs; t += 5)
            ASSERT_LE(std::abs(host::outputRpm(bench.read(reg::kSpeed, t))), std::abs(c.expectedRpm) + 0.5) << t;
        // Compared exactly, not within a tolerance: after ten time constants the converted speed
        // must equal the target.
        EXPECT_EQ(host::outputRpm(bench.read(reg::kSpeed, c.durationMs + 10 * kSpeedLagMs)), c.expectedRpm);
        EXPECT_EQ(host::outputRpm(bench.read(reg::kSpeedRef, c.durationMs + 10 * kSpeedLagMs)), c.expectedRpm);
        EXPECT_EQ(bench.read(reg::kState, c.durationMs + 10 * kSpeedLagMs), state::kRunning);
    }
}

TEST(SimMotorModel, aRampWrittenWhileIdleWaitsForStartAndStartRepeatsTheLastOne)
{
    Bench bench;
    ASSERT_EQ(bench.writeRaw(reg::kSpeedRamp, speedRampBlock(host::speedTarget(100), 100), 0), 0);
    // A ramp written while idle is stored, but the speed stays zero until START.
    EXPECT_EQ(bench.read(reg::kSpeed, 1000), 0) << "idle: nothing moves";

    ASSERT_EQ(bench.startMotor(1000), 0);
    // 400 ms after START, the 100 ms ramp and its lag have settled.
    EXPECT_EQ(host::outputRpm(bench.read(reg::kSpeed, 1400)), 100);
    ASSERT_EQ(bench.stopMotor(1400), 0);
    EXPECT_EQ(bench.read(reg::kState, 1400 + SimMotor::kStopSettleMs), state::kIdle);
    ASSERT_EQ(bench.startMotor(3000), 0);
    // The second START replays the stored ramp without it being written again.
    EXPECT_EQ(host::outputRpm(bench.read(reg::kSpeed, 3400)), 100);
}

TEST(SimMotorModel, positionRampMovesToTheTargetAtTheRampsSpeed)
{
    struct Case
    {
        const char *name;
        double outputRad;
        std::uint32_t durationMs;
    };
    const Case cases[] = {
        {"quarter turn of the output in half a second", std::numbers::pi / 2, 500},
        {"one output turn back in a second", -2 * std::numbers::pi, 1000},
        {"a jump", 0.25, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        const std::int32_t target = host::positionTarget(c.outputRad);
        ASSERT_EQ(bench.startMotor(0), 0);
        // The motor is started before the ramp is written, so the ramp takes effect at once.
        ASSERT_EQ(bench.writeRaw(reg::kPositionRamp, positionRampBlock(target, c.durationMs), 0), 0);
        if (c.durationMs > 0) {
            // Half way the position trails the reference line by speed × lag, and the motor turns
            // at the ramp's speed: target / duration, in motor rpm as speed counts.
            const std::int64_t half = c.durationMs / 2;
            // The ramp's rate in position counts per millisecond.
            const double countsPerMs = static_cast<double>(target) / c.durationMs;
            EXPECT_NEAR(bench.read(reg::kPosition, half), target / 2.0 - countsPerMs * kPositionLagMs, 0.01 * std::abs(target));
            // Counts per ms × 1000 gives counts per second. Dividing by 65536 counts per motor
            // turn and multiplying by 60 gives motor rpm. The host then divides by the gear ratio
            // to show output rpm.
            const double motorRpm = countsPerMs * 1000 / 65536 * 60;
            EXPECT_NEAR(host::outputRpm(bench.read(reg::kSpeed, half)), motorRpm / host::kGear, 1.0);
        }
        // Twenty lag constants leave the position within one count of the target.
        const std::int64_t settled = c.durationMs + 20 * kPositionLagMs;
        EXPECT_NEAR(bench.read(reg::kPosition, settled), target, 1);
        EXPECT_NEAR(host::outputRad(bench.read(reg::kPosition, settled)), c.outputRad, 1e-4);
        EXPECT_EQ(bench.read(reg::kSpeed, settled), 0);
    }
}

TEST(SimMotorModel, zeroingKeepsTheMotorWhereItIsAndCountsFromThere)
{
    Bench bench;
    ASSERT_EQ(bench.startMotor(0), 0);
    ASSERT_EQ(bench.writeRaw(reg::kPositionRamp, positionRampBlock(50000, 100), 0), 0);
    // By 500 ms the 100 ms ramp and its lag have settled at 50000 counts.
    EXPECT_NEAR(bench.read(reg::kPosition, 500), 50000, 1);
    // The same zeroing command as in the MCP tests, sent directly at 500 ms.
    EXPECT_EQ(bench.answer(bytes({0x01, 0x01, 6, 1, 0}), 500), bytes({0}));
    EXPECT_EQ(bench.read(reg::kPosition, 500), 0);
    EXPECT_NEAR(bench.read(reg::kPosition, 1000), 0, 1) << "the ramp's target moved with the zero";
    // A ramp with zero duration jumps its reference straight to -1000 counts, measured from the
    // new zero.
    ASSERT_EQ(bench.writeRaw(reg::kPositionRamp, positionRampBlock(-1000, 0), 1000), 0);
    EXPECT_NEAR(bench.read(reg::kPosition, 1500), -1000, 1);
}

TEST(SimMotorModel, torqueRampSetsTheQCurrentWithinTheDrivesLimit)
{
    struct Case
    {
        const char *name;
        double outputNm;
        std::int32_t expectedCounts; // IqRef once the ramp is over
    };
    const double limitAmps = 10; // twice NominalCurrent
    // The model's current limit in counts. The formula gives 10 × 2 × 0.001 × 10 × 32768 / 3.3,
    // about 1985.9, which rounds to 1986.
    const auto limitCounts = static_cast<std::int32_t>(std::lround(limitAmps * 2 * 0.001 * 10 * 32768 / 3.3));
    const Case cases[] = {
        {"half a newton-metre", 0.5, host::torqueTarget(0.5)},
        {"backwards", -1.2, host::torqueTarget(-1.2)},
        {"165 A asked, the limit given", 90.09, limitCounts},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        ASSERT_EQ(bench.startMotor(0), 0);
        ASSERT_EQ(bench.writeRaw(reg::kTorqueRamp, torqueRampBlock(host::torqueTarget(c.outputNm), 100), 0), 0);
        // Halfway through the 100 ms ramp the reference is half the final value.
        EXPECT_NEAR(bench.read(reg::kIqRef, 50), c.expectedCounts / 2.0, 1);
        EXPECT_EQ(bench.read(reg::kIqRef, 120), c.expectedCounts);
        EXPECT_NEAR(bench.read(reg::kIq, 120), c.expectedCounts, 1);
        // In the limited case the current no longer matches the torque asked, so only the other
        // cases are converted back to newton-metres.
        if (c.expectedCounts != limitCounts) {
            EXPECT_NEAR(host::outputNm(bench.read(reg::kIq, 120)), c.outputNm, 0.01);
        }
        // The torque turns the motor its way.
        const std::int64_t early = bench.read(reg::kSpeed, 120);
        const std::int64_t later = bench.read(reg::kSpeed, 300);
        EXPECT_GT(std::abs(later), std::abs(early));
        // The speed grows between 120 ms and 300 ms, in the direction of the torque's sign.
        EXPECT_EQ(later > 0, c.outputNm > 0);
    }
}

TEST(SimMotorModel, theSpeedLimiterCutsTorqueAtMaxSpeed)
{
    Bench bench;
    ASSERT_EQ(bench.startMotor(0), 0);
    ASSERT_EQ(bench.writeRaw(reg::kTorqueRamp, torqueRampBlock(host::torqueTarget(90.09), 100), 0), 0);
    // Full torque would keep accelerating the motor, but the speed holds at 4500 motor rpm.
    EXPECT_EQ(host::outputRpm(bench.read(reg::kSpeed, 3000)), 4500 / host::kGear);
    // The current stays below 9 A, under the 10 A limit, so the limiter, not the drive limit, is
    // cutting the torque.
    EXPECT_LT(std::abs(host::amps(bench.read(reg::kIq, 3000))), 9.0);
}

TEST(SimMotorModel, startStopAndFaultsMoveTheStateMachineAndTheMotor)
{
    Bench bench;
    ASSERT_EQ(bench.writeRaw(reg::kSpeedRamp, speedRampBlock(host::speedTarget(200), 100), 0), 0);
    EXPECT_EQ(bench.read(reg::kState, 0), state::kIdle);
    ASSERT_EQ(bench.startMotor(0), 0);
    EXPECT_EQ(bench.read(reg::kState, 1), state::kRunning);
    EXPECT_EQ(host::outputRpm(bench.read(reg::kSpeed, 500)), 200);

    // STOP ramps down while stopping, then the drive reports idle with the rotor at rest.
    ASSERT_EQ(bench.stopMotor(500), 0);
    // 200 rpm ramping down toward zero should be roughly halfway, near 100 rpm, at half the stop
    // ramp.
    const double halfWay = host::outputRpm(bench.read(reg::kSpeed, 500 + SimMotor::kStopRampMs / 2));
    EXPECT_GT(halfWay, 80);
    EXPECT_LT(halfWay, 140);
    EXPECT_EQ(bench.read(reg::kState, 500 + SimMotor::kStopSettleMs - 1), state::kStopping);
    EXPECT_EQ(bench.read(reg::kState, 500 + SimMotor::kStopSettleMs), state::kIdle);
    EXPECT_EQ(bench.read(reg::kSpeed, 500 + SimMotor::kStopSettleMs), 0);
    EXPECT_EQ(bench.read(reg::kSpeed, 2000), 0);
    EXPECT_EQ(bench.read(reg::kIq, 2000), 0);

    // A fault while running cuts the current; the rotor coasts and START is refused until the
    // fault is acknowledged.
    ASSERT_EQ(bench.startMotor(2000), 0);
    const std::int64_t atFault = bench.read(reg::kSpeed, 2500);
    EXPECT_EQ(host::outputRpm(atFault), 200);
    // Raises the fault on the motor directly, without a protocol request.
    bench.motor.raiseFault(0x40);
    EXPECT_EQ(bench.read(reg::kState, 2500), state::kFault);
    EXPECT_EQ(bench.read(reg::kFaults, 2500), 0x40);
    EXPECT_EQ(bench.read(reg::kIq, 2520), 0);
    const std::int64_t coasting = bench.read(reg::kSpeed, 2600);
    // Without drive current the rotor keeps turning but slows.
    EXPECT_GT(coasting, 0);
    EXPECT_LT(coasting, atFault);
    // START is refused with status 1 while the fault is unacknowledged.
    EXPECT_EQ(bench.startMotor(2600), 1);
    EXPECT_EQ(bench.read(reg::kState, 2600), state::kFault);
    EXPECT_EQ(bench.acknowledgeFault(2700), 0);
    EXPECT_EQ(bench.read(reg::kState, 2700), state::kIdle);
    EXPECT_EQ(bench.read(reg::kFaults, 2700), 0);
    EXPECT_EQ(bench.startMotor(2800), 0);
}

TEST(SimMotorModel, supplyPowerAndTemperaturesFollowTheLoad)
{
    Bench bench;
    // The temperature register packs the motor's temperature in the high byte and the driver's in
    // the low byte.
    auto motorTemp = [&](std::int64_t t) { return bench.read(reg::kTemperatures, t) >> 8; };
    auto driverTemp = [&](std::int64_t t) { return bench.read(reg::kTemperatures, t) & 0xFF; };
    const std::int64_t coldMotor = motorTemp(0), coldDriver = driverTemp(0);
    // 240 is the bus voltage in tenths of a volt, with no load.
    EXPECT_EQ(bench.read(reg::kBusVoltage, 0), 240);
    EXPECT_EQ(bench.read(reg::kPower, 0), 0);

    // Five amps of torque current: the shaft delivers power, the supply sags, both heat up.
    ASSERT_EQ(bench.startMotor(0), 0);
    const double amps = 5;
    // The torque asked is 5 A × 0.091 × 6 = 2.73 N·m at the output, so the drive settles at 5 A of
    // torque current.
    ASSERT_EQ(bench.writeRaw(reg::kTorqueRamp, torqueRampBlock(host::torqueTarget(amps * 0.091 * 6), 100), 0), 0);
    const std::int64_t t = 60'000;
    // The output rpm is converted back to the motor's angular speed in rad/s, which the power
    // formula needs.
    const double omega = host::outputRpm(bench.read(reg::kSpeed, t)) * host::kGear * 2 * std::numbers::pi / 60;
    // The reported shaft power should be torque constant × current × angular speed, to within 1.5
    // W.
    EXPECT_NEAR(bench.read(reg::kPower, t), 0.091 * amps * omega, 1.5);
    EXPECT_GT(bench.read(reg::kPower, t), 100);
    const std::int64_t loaded = bench.read(reg::kBusVoltage, t);
    EXPECT_LT(loaded, 240);
    EXPECT_GT(loaded, 220);
    const std::int64_t hotMotor = motorTemp(t), hotDriver = driverTemp(t);
    EXPECT_GT(hotMotor, coldMotor + 10);
    EXPECT_GT(hotDriver, coldDriver + 3);
    EXPECT_LT(hotMotor, 90) << "well inside the over-temperature threshold";

    // Idle, both cool back towards the room's 25 °C.
    ASSERT_EQ(bench.stopMotor(t), 0);
    // One second after STOP the supply is back to 240 with no sag.
    EXPECT_EQ(bench.read(reg::kBusVoltage, t + 1000), 240);
    EXPECT_LT(motorTemp(t + 300'000), hotMotor - 10);
    EXPECT_LT(driverTemp(t + 300'000), hotDriver - 3);
    // After 900 s idle the motor is back within two degrees of 25 °C.
    EXPECT_GE(motorTemp(t + 900'000), 25);
    EXPECT_LE(motorTemp(t + 900'000), 27);
}

TEST(SimMotorModel, aMotorDrivenHardForMinutesTripsOnOverTemperature)
{
    Bench bench;
    ASSERT_EQ(bench.startMotor(0), 0);
    ASSERT_EQ(bench.writeRaw(reg::kTorqueRamp, torqueRampBlock(host::torqueTarget(90.09), 100), 0), 0);
    std::int64_t tripped = -1;
    // Checks once a second for up to ten minutes and stops at the first fault.
    for (std::int64_t t = 1000; t <= 600'000 && tripped < 0; t += 1000) {
        if (bench.read(reg::kState, t) == state::kFault)
            tripped = t;
    }
    ASSERT_GT(tripped, 30'000) << "not at once: the motor has to warm up first";
    // The over-temperature bit must be the only fault set.
    EXPECT_EQ(bench.read(reg::kFaults, tripped), SimMotor::kOverTemperatureBit);
    // Tripped just past the threshold; it has been cooling for under a second since.
    EXPECT_GE(bench.read(reg::kTemperatures, tripped) >> 8, 88);
}

TEST(SimMotorModel, speedRegistersScaleWithTheBoardsOwnSpeedUnit)
{
    // The host converts with the SpeedUnit it read from the board, so the board must count with it.
    Bench bench;
    // User command 0 writes the integer 20 to parameter 35, which the MCP tests show is SpeedUnit.
    // Its default there is 10.
    EXPECT_EQ(bench.answer(bytes({0x01, 0x01, 0, 35}) + le32(20), 0), bytes({0}));
    ASSERT_EQ(bench.writeRaw(reg::kSpeedRamp, speedRampBlock(host::speedTarget(100), 100), 0), 0);
    ASSERT_EQ(bench.startMotor(0), 0);
    const std::int64_t raw = bench.read(reg::kSpeed, 500);
    // 100 output rpm × gear 6 = 600 motor rpm, and 600 × 20 / 60 = 200 counts. With the default
    // unit of 10 the count would be 100.
    EXPECT_EQ(raw, 200);
    EXPECT_EQ(raw * (60.0 / 20) / host::kGear, 100);
}

TEST(SimMotorModel, theSameCommandsAtTheSameTimesGiveTheSameValuesHoweverTimeIsStepped)
{
    auto run = [](std::int64_t stride) {
        Bench bench;
        bench.writeRaw(reg::kSpeedRamp, speedRampBlock(host::speedTarget(120), 300), 0);
        bench.startMotor(0);
        // Advances the model to each intermediate time, so the runs differ only in how time was
        // stepped.
        for (std::int64_t t = stride; t < 1000; t += stride)
            bench.motor.advance(t);
        // Reads several registers at once at 1000 ms, so every run is compared at the same
        // instant.
        return bench.answer(bytes({0x11, 0x00, 0x59, 0x00, 0xD1, 0x08, 0x59, 0x0A, 0xD1, 0x05}), 1000);
    };
    // A stride of 37 does not divide 1000, so its last step is uneven. A stride of 1000 makes no
    // intermediate step at all, because the loop body never runs.
    EXPECT_EQ(run(1), run(37));
    EXPECT_EQ(run(1), run(1000));
}

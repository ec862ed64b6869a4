// The motor behind axis0: state requests, the velocity response, calibration, heating.
#include "usb_sim_host.h"

#include "support/wait.h"

#include <cmath>
#include <vector>

namespace rv::test::usbsim {
namespace {

using MotorTest = UsbSimTest;

const QString kState = QStringLiteral("axis0.current_state");
const QString kRequested = QStringLiteral("axis0.requested_state");
const QString kVelocity = QStringLiteral("axis0.encoder.vel_estimate");
const QString kPosition = QStringLiteral("axis0.encoder.pos_estimate");

TEST_F(MotorTest, closedLoopVelocityFollowsInputVelAndTheRotorTurns)
{
    Host host;
    ASSERT_TRUE(host.open());
    // control_mode is written before the state request; the factory mode is position (see the next
    // test), and this test needs input_vel to be what drives the loop.
    host.writeInt(QStringLiteral("axis0.controller.config.control_mode"), 2);
    host.writeInt(kRequested, 8);
    // The requested state is acted on at once: the very next read of current_state already shows
    // 8, and requested_state reads back 0.
    EXPECT_EQ(host.readNumber(kState), 8);
    EXPECT_EQ(host.readNumber(kRequested), 0) << "the request is taken and cleared";

    const double startPosition = host.readNumber(kPosition);
    host.writeFloat(QStringLiteral("axis0.controller.input_vel"), 5.0f);
    // First-order: part of the way soon, all of the way a little later, never beyond.
    double peak = 0.0;
    // peak records the highest velocity seen on every poll, so the later check catches an
    // overshoot past 5.05 even when the value has settled back by the time the wait ends.
    ASSERT_TRUE(waitUntil([&] {
        const double v = host.readNumber(kVelocity);
        peak = std::max(peak, v);
        return std::fabs(v - 5.0) < 0.02;
    }));
    EXPECT_LT(peak, 5.05);
    // More than half a unit of travel since the velocity command shows that the position estimate
    // moved along with the velocity, so the rotor really turned.
    EXPECT_GT(host.readNumber(kPosition), startPosition + 0.5);
    EXPECT_GT(host.readNumber(QStringLiteral("axis0.motor.current_control.Iq_measured")), 0.05)
        << "keeping the rotor turning against friction takes current";
    EXPECT_GT(host.readNumber(QStringLiteral("axis0.controller.mechanical_power")), 0.0);
    EXPECT_NEAR(host.readNumber(QStringLiteral("vbus_voltage")), 24.0, 0.5);
    EXPECT_GT(host.readNumber(QStringLiteral("axis0.motor.fet_thermistor.temperature")), 25.01)
        << "the bridge warms up while it drives";

    host.writeFloat(QStringLiteral("axis0.controller.input_vel"), -2.0f);
    ASSERT_TRUE(waitUntil([&] { return std::fabs(host.readNumber(kVelocity) + 2.0) < 0.02; }));

    // Requesting state 1 stops the drive: the velocity then runs down below 0.05 on its own, and
    // Iq_measured drops to exactly 0.
    host.writeInt(kRequested, 1);
    EXPECT_EQ(host.readNumber(kState), 1);
    ASSERT_TRUE(waitUntil([&] { return std::fabs(host.readNumber(kVelocity)) < 0.05; }))
        << "an idle rotor runs down";
    EXPECT_EQ(host.readNumber(QStringLiteral("axis0.motor.current_control.Iq_measured")), 0.0);
}

TEST_F(MotorTest, positionControlSettlesOnInputPos)
{
    Host host;
    ASSERT_TRUE(host.open());
    host.writeInt(kRequested, 8); // factory control mode: position, passthrough
    const double start = host.readNumber(kPosition);
    // The target is taken relative to the current estimate, so the test does not depend on where
    // the board's state leaves the rotor; settling needs position within 0.002 and velocity under
    // 0.01 in the same poll.
    host.writeFloat(QStringLiteral("axis0.controller.input_pos"), static_cast<float>(start + 1.5));
    ASSERT_TRUE(waitUntil([&] {
        return std::fabs(host.readNumber(kPosition) - (start + 1.5)) < 0.002
            && std::fabs(host.readNumber(kVelocity)) < 0.01;
    }));
}

TEST_F(MotorTest, fullCalibrationRunsMotorThenEncoderCalibrationThenIdles)
{
    Host host;
    ASSERT_TRUE(host.open());
    // phase_resistance is zeroed first, so the positive value checked at the end must have been
    // measured during this calibration rather than kept from before.
    host.writeFloat(QStringLiteral("axis0.motor.config.phase_resistance"), 0.0f);
    host.writeInt(kRequested, 3);
    std::vector<int> seen;
    // seen adds a state only when it differs from the last one recorded, so repeated polls in one
    // state collapse to a single entry; the expected 4, 7, 1 is the order of distinct states, and
    // a skipped state shows as a shorter list.
    ASSERT_TRUE(waitUntil([&] {
        const int state = static_cast<int>(host.readNumber(kState));
        if (seen.empty() || seen.back() != state)
            seen.push_back(state);
        return state == 1;
    }));
    EXPECT_EQ(seen, (std::vector<int>{4, 7, 1}));
    EXPECT_EQ(host.readNumber(QStringLiteral("axis0.motor.is_calibrated")), 1);
    EXPECT_GT(host.readNumber(QStringLiteral("axis0.motor.config.phase_resistance")), 0.0) << "measured";
}

} // namespace
} // namespace rv::test::usbsim

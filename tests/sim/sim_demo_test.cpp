// The demo motion: the simulator starts itself once a host has connected and walks its profile.
#include "sim_test_support.h"

#include "board_registers.h"
#include "demo_profile.h"

namespace rv::sim::test {
namespace {

struct Demo : BoardFixture
{
    // Two steps, 1200 rpm and then -600 rpm. The test below sees each one held for about two
    // seconds before the next, and the list then starts again.
    DemoProfile demo{motor, {{1200, 1000, 1000}, {-600, 1000, 1000}}};

    // BEACON and then PING at the same time. A BEACON without the PING does not start the demo.
    void handshake(std::int64_t nowMs)
    {
        send(rv::aspep::hostBeacon(), nowMs);
        send(rv::aspep::hostPing(), nowMs);
    }

    void runUntil(std::int64_t endMs, std::int64_t fromMs)
    {
        // 10 ms steps, inclusive of endMs, with the motor advanced before the demo each time.
        // Callers start the next run 10 ms past the last end so no time is stepped twice.
        for (std::int64_t t = fromMs; t <= endMs; t += 10) {
            motor.advance(t);
            demo.advance(t);
        }
    }
};

TEST_F(Demo, startsOnlyAfterTheHandshakeThenFollowsItsProfileInCycles)
{
    // The demo starts only through this listener. The board calls it on a handshake, not on
    // keep-alive PINGs.
    board->setHandshakeListener([this](std::int64_t nowMs) { demo.hostConnected(nowMs); });
    runUntil(500, 0);
    EXPECT_EQ(motor.state(), state::kIdle) << "no host yet";

    send(rv::aspep::hostBeacon(), 500);
    EXPECT_EQ(motor.state(), state::kIdle) << "a BEACON alone is no handshake";
    send(rv::aspep::hostPing(), 510);
    EXPECT_EQ(motor.state(), state::kRunning);

    runUntil(2400, 520);
    EXPECT_NEAR(motor.snapshot().speedRefRpm, 1200, 1);
    runUntil(4400, 2410);
    EXPECT_EQ(demo.stepIndex(), 1);
    EXPECT_NEAR(motor.snapshot().speedRefRpm, -600, 1);
    runUntil(4600, 4410);
    EXPECT_EQ(demo.stepIndex(), 0) << "the profile repeats";
}

TEST_F(Demo, aStopFromTheHostHoldsUntilTheNextConnectionAndLaterPingsStartNothing)
{
    board->setHandshakeListener([this](std::int64_t nowMs) { demo.hostConnected(nowMs); });
    handshake(0);
    runUntil(1500, 10);
    ASSERT_EQ(motor.state(), state::kRunning);

    // A stop given directly to the motor, as a host command would. The demo must not restart it
    // until a new handshake.
    motor.stop(1500);
    runUntil(5000, 1510);
    EXPECT_EQ(motor.state(), state::kIdle);
    send(rv::aspep::hostPing(), 5000);
    runUntil(6000, 5010);
    EXPECT_EQ(motor.state(), state::kIdle) << "a keep-alive PING is not a new connection";

    handshake(6000);
    EXPECT_EQ(motor.state(), state::kRunning);
}

TEST_F(Demo, aFaultedMotorIsNotStarted)
{
    // The fault is raised before the host connects, and the demo leaves the motor faulted for the
    // whole run.
    motor.raiseFault(0x10000);
    demo.hostConnected(0);
    runUntil(3000, 0);
    EXPECT_EQ(motor.state(), state::kFault);
}

} // namespace
} // namespace rv::sim::test

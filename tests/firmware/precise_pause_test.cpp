// The pauses before bootloader writes: never shorter than asked, counted from the moment the
// answer arrived. How close to the figure they come is the bench's business
// (bench/bench_bootloader_pauses.cpp), not a test's.
#include "firmware/ack_wait.h"
#include "firmware/precise_pause.h"

#include "common/clock.h"
#include "common/preferences.h"
#include "protocol/motor_control_protocol.h"
#include "support/wait.h"
#include "transport/serial_port_driver.h"
#include "transport/serial_transport.h"
#include "transport/socket_transport.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace rv;
using namespace std::chrono_literals;
using rv::test::waitUntil;
using Steady = PrecisePause::Clock;

namespace {

TEST(PrecisePause, runsOnALaterTurnAndNeverBeforeItsMoment)
{
    struct Case
    {
        std::chrono::microseconds since; // how long ago the pause began
        std::chrono::microseconds pause;
    };
    const Case cases[] = {{0us, 0us},      {0us, 200us},     {0us, 1000us},  {0us, 5000us},
                          {0us, 20000us},  {3000us, 5000us}, {4900us, 5000us}, {30000us, 20000us}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "began " << c.since.count() << " us ago, pause " << c.pause.count() << " us");
        PrecisePause pause;
        const Steady::time_point from = Steady::now() - c.since;
        std::optional<Steady::time_point> ranAt;
        pause.start(from, c.pause, [&] { ranAt = Steady::now(); });
        EXPECT_FALSE(ranAt.has_value()); // not inside the call
        EXPECT_TRUE(pause.pending());
        ASSERT_TRUE(waitUntil([&] { return ranAt.has_value(); }));
        EXPECT_GE(*ranAt, from + c.pause);
        EXPECT_FALSE(pause.pending());
    }
}

// A step that is cancelled, replaced, or whose owner has gone never runs; a later step shows
// that its moment has passed.
TEST(PrecisePause, aCancelledReplacedOrOrphanedStepNeverRuns)
{
    int cancelled = 0, replaced = 0, orphaned = 0, kept = 0;
    PrecisePause a;
    a.start(Steady::now(), 1ms, [&] { ++cancelled; });
    a.cancel();
    PrecisePause b;
    b.start(Steady::now(), 1ms, [&] { ++replaced; });
    b.start(Steady::now(), 2ms, [&] { ++kept; });
    {
        QObject owner;
        PrecisePause::after(&owner, Steady::now(), 1ms, [&] { ++orphaned; });
    }
    bool marker = false;
    PrecisePause::after(&a, Steady::now(), 5ms, [&] { marker = true; });
    ASSERT_TRUE(waitUntil([&] { return marker; }));
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(orphaned, 0);
    EXPECT_EQ(kept, 1);
}

// The event loop is busy when the bootloader's answer comes in over the serial port: the answer's
// time is when the port's reader took it, not when the loop got round to it.
TEST(PrecisePause, theAnswerIsTimedWhenTheSerialReaderTookIt)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString slavePath = QString::fromLocal8Bit(::ptsname(master));
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC); // no hang-up on reopen
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);

    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    prefs.setString(QStringLiteral("selectedSerialDevice"), slavePath);
    prefs.setString(SocketTransport::kBridgeAddressKey, QStringLiteral("127.0.0.62"));
    {
        MotorControlProtocol engine(DwLocalizations(false), prefs, Clock::system(), createSystemSerialPortDriver());
        engine.socketTransport().setLocalEndpoint(QHostAddress(QStringLiteral("127.0.0.61")), 0);
        ASSERT_TRUE(waitUntil([&] { return engine.serialConnected(); }));
        engine.cancelSupervisionTimer();
        engine.setUpdating(true);

        AckWait ack(engine);
        std::optional<AckWait::Result> result;
        ack.start(5000, [&](AckWait::Result r) { result = r; });
        ack.arm();
        const Steady::time_point written = Steady::now();
        ASSERT_EQ(::write(master, "\x79", 1), 1);
        QThread::msleep(200); // the loop is busy; the reader is not
        const Steady::time_point loopFree = Steady::now();
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result, AckWait::Result::Ack);
        ASSERT_TRUE(ack.lastAnswerAt().has_value());
        EXPECT_GE(*ack.lastAnswerAt(), written);
        EXPECT_LT(*ack.lastAnswerAt(), loopFree);

        // A wait that times out leaves nothing to count from.
        ack.start(1, [&](AckWait::Result r) { result = r; });
        result.reset();
        ack.arm();
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result, AckWait::Result::TimedOut);
        EXPECT_FALSE(ack.lastAnswerAt().has_value());
    }
    ::close(slave);
    ::close(master);
}

} // namespace

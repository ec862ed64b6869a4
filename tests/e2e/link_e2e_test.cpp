// The protocol engine against the real simulated motor, over the UDP bridge and over a
// pseudo-terminal, the way a user meets it: handshake, commands, loss and reconnection.
#include "e2e/sim_process.h"

#include "common/clock.h"
#include "common/preferences.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_port_driver.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

using rv::test::SimProcess;
using rv::test::waitUntil;

namespace {

struct LinkEvents
{
    int connected = 0;
    int disconnected = 0;
    QList<int> errors;
};

class EngineUnderTest
{
public:
    explicit EngineUnderTest(rv::Preferences &prefs)
        : engine(rv::DwLocalizations(false), prefs, rv::Clock::system(), rv::createSystemSerialPortDriver())
    {
        engine.setCallbacks([this] { ++events.connected; }, [this] { ++events.disconnected; }, {}, {}, {},
                            [this](int code) { events.errors << code; });
    }

    // The 8-bit state register (73) read once; the handler's answer, or nothing on time-out.
    std::optional<QByteArray> readState()
    {
        std::optional<QByteArray> answer;
        bool done = false;
        engine.cmdGetDataElements(QByteArray("\x49\x00", 2), 1, [&](const QByteArray &reply) {
            answer = reply;
            done = true;
        });
        waitUntil([&] { return done; }, 8000);
        return answer;
    }

    rv::MotorControlProtocol engine;
    LinkEvents events;
};

} // namespace

class LinkEndToEnd : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    rv::Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
};

TEST_F(LinkEndToEnd, bridgeLinkComesUpCarriesCommandsAndRecoversFromARestartedMotor)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({}));
    EngineUnderTest e(prefs);
    ASSERT_TRUE(waitUntil([&] { return e.events.connected == 1; }, 8000));
    EXPECT_TRUE(e.engine.socketConnected());
    EXPECT_FALSE(e.engine.serialConnected());

    const auto state = e.readState();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->size(), 2); // the 8-bit value and the status byte
    EXPECT_EQ(state->back(), 0);

    // A motor that goes away is noticed by the PING watchdog, and a new one is picked up again.
    sim.stop();
    ASSERT_TRUE(waitUntil([&] { return e.events.disconnected >= 1; }, 8000));
    EXPECT_FALSE(e.engine.isConnected());
    SimProcess again;
    ASSERT_TRUE(again.start({}));
    ASSERT_TRUE(waitUntil([&] { return e.events.connected == 2; }, 8000));
    EXPECT_TRUE(e.readState().has_value());
}

TEST_F(LinkEndToEnd, anUnansweredRequestReachesItsHandlerAsATimeOut)
{
    SimProcess sim;
    // The motor answers the handshake, then falls silent for good.
    ASSERT_TRUE(sim.start({QStringLiteral("--silent-after"), QStringLiteral("3")}));
    EngineUnderTest e(prefs);
    ASSERT_TRUE(waitUntil([&] { return e.events.connected == 1; }, 8000));
    // The link comes up at the earliest 2 s after the start; wait until the silence has surely begun.
    waitUntil([] { return false; }, 1500);
    const auto reply = e.readState();
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->isEmpty());
}

TEST_F(LinkEndToEnd, serialLinkOverAPseudoTerminalIsPreferredAndReconnects)
{
    const QString link = dir.filePath(QStringLiteral("motor-tty"));
    prefs.setString(QStringLiteral("selectedSerialDevice"), link);
    // A bridge is running too: the selected serial port still wins.
    SimProcess bridge;
    ASSERT_TRUE(bridge.start({}));
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--no-udp"), QStringLiteral("--pty"), QStringLiteral("--pty-link"), link}));

    EngineUnderTest e(prefs);
    ASSERT_TRUE(waitUntil([&] { return e.events.connected == 1; }, 8000));
    EXPECT_TRUE(e.engine.serialConnected());
    const auto state = e.readState();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->size(), 2);

    // The board goes away with its terminal; the bridge takes over (the link state is the
    // engine's, not the transport's, so the PINGs simply go on through the bridge), and the
    // board coming back on its terminal wins the link back.
    sim.stop();
    ASSERT_TRUE(waitUntil([&] { return !e.engine.serialConnected(); }, 8000));
    ASSERT_TRUE(waitUntil([&] { return e.engine.socketConnected() && e.engine.isConnected(); }, 10000));
    SimProcess back;
    ASSERT_TRUE(back.start({QStringLiteral("--no-udp"), QStringLiteral("--pty"), QStringLiteral("--pty-link"), link}));
    ASSERT_TRUE(waitUntil([&] { return e.engine.serialConnected() && e.engine.isConnected(); }, 15000));
    EXPECT_TRUE(e.readState().has_value());
}

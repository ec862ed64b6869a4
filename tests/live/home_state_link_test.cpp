// The home page's state with the real Motor, DataLogger and preferences against the simulated
// motor: connection, parameter read, chart feeding from the data log, START, a CSV file whose rows
// grow, STOP; a stop that must still go out when the page goes away, and a motor that restarts
// behind a link that stayed up.
#include "live/home_state.h"
#include "live/live_test_support.h"

#include "common/clock.h"
#include "common/platform_services.h"
#include "common/preferences.h"
#include "e2e/sim_process.h"
#include "logging/datalogger.h"
#include "motor/motor.h"
#include "protocol/motor_control_protocol.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "transport/socket_transport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <memory>

namespace rv::test {
namespace {

// A bridge of this test's own, never the shared 127.0.0.2:4001.
const QHostAddress kBridge(QStringLiteral("127.0.0.82"));

quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(kBridge, 0);
    return probe.localPort();
}

qint64 fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().count('\n');
}

TEST(HomeStateLink, connectsChartsTheDataLogAndRecordsARun)
{
    QTemporaryDir dir;
    const QString prefsPath = dir.filePath(QStringLiteral("prefs.ini"));
    {
        Preferences seed(prefsPath);
        seed.setString(SocketTransport::kBridgeAddressKey, kBridge.toString());
        seed.setInt(QStringLiteral("speedRampDurationInMs"), 150);
    }
    const quint16 port = freePort();
    RecordingPlatformServices platform;
    platform.documents = dir.filePath(QStringLiteral("documents"));
    RecordingMotorUi motorUi;
    RecordingSink sink;
    HomeState state(HomeEnvironment{DwLocalizations(false), Clock::system(), platform, &motorUi, prefsPath}, sink);
    state.motor().mcp().socketTransport().setLocalEndpoint(QHostAddress(QHostAddress::LocalHost), 0);
    state.motor().mcp().socketTransport().setBridgePort(port);

    // Start-up: the ramps from the store, the fixed configuration saved, the series named.
    EXPECT_EQ(state.values().speedRampMs, 150);
    EXPECT_EQ(state.prefs().getInt(QStringLiteral("torqueRampDurationInMs")), 100);
    EXPECT_EQ(state.prefs().getStringList(QStringLiteral("dataLogCfg"))->size(), 9);
    EXPECT_EQ(state.values().idxPosition, 8);
    ASSERT_TRUE(waitUntil([&] { return sink.series.size() == 4; }));
    EXPECT_EQ(sink.series[LiveChart::Angles], (QStringList{QStringLiteral("EA"), QStringLiteral("MA")}));

    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--bind"), kBridge.toString() + QLatin1Char(':') + QString::number(port)}));

    // Parameters read: the simulator's ranges; the motor shows IDLE.
    ASSERT_TRUE(waitUntil([&] { return !sink.callsStarting(QStringLiteral("ranges")).isEmpty(); }, 20000));
    // The connection renamed (and so emptied) the angle chart only: the other three keep the
    // points they had.
    EXPECT_EQ(sink.seriesSet, (std::vector<LiveChart>{LiveChart::Currents, LiveChart::DqCurrents, LiveChart::Speed,
                                                      LiveChart::Angles, LiveChart::Angles}));
    EXPECT_NEAR(state.values().maxSpeedRpm, 750, 1);
    ASSERT_TRUE(waitUntil([&] { return state.values().shownState == 0; }, 20000));
    // The configuration went out 80 ms after the connection: packets arrive and feed the charts.
    ASSERT_TRUE(waitUntil([&] { return sink.appendsOf(LiveChart::Currents) >= 3; }, 20000));
    for (const RecordingSink::Append &a : sink.appends) {
        if (a.chart != LiveChart::Angles)
            continue;
        for (const ChartPoint &p : a.points[1])
            EXPECT_TRUE(p.value >= 0 && p.value < 6.2832) << p.value;
    }
    EXPECT_FALSE(state.dataLogger().opened());

    // START: RUN on the indicator, a new CSV file with the header, rows that grow.
    state.onButtonStartStop();
    ASSERT_TRUE(waitUntil([&] { return state.values().running; }, 20000));
    EXPECT_EQ(state.values().shownState, 6);
    ASSERT_TRUE(state.dataLogger().opened());
    const QString csv = state.dataLogger().logPath();
    ASSERT_TRUE(waitUntil([&] { return fileLines(csv) > 50; }, 20000));
    const qint64 before = fileLines(csv);
    ASSERT_TRUE(waitUntil([&] { return fileLines(csv) > before + 50; }, 20000));
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readLine(), QByteArray("IA,IB,IQ,IQRef,ID,IDRef,EElAngle,ESpeed,Position\r\n"));
    }

    // A drag over the speed gauge: the last target goes out once the interval has passed.
    state.onSpeedTarget(100);
    state.onSpeedTarget(120);
    EXPECT_TRUE(waitUntil([&] { return !state.drive().hasPendingTarget(); }));

    // STOP: the ramps to zero, then the stop; the indicator leaves RUN.
    state.onButtonStartStop();
    ASSERT_TRUE(waitUntil([&] { return !state.values().running; }, 20000));
    EXPECT_TRUE(sink.callsStarting(QStringLiteral("running")).contains(QStringLiteral("running 0")));
    EXPECT_EQ(motorUi.count(MotorToastKind::Warning), 0);
}

// A home page's state on this test's bridge, with preferences and documents of its own.
struct LinkedHome
{
    explicit LinkedHome(quint16 port)
    {
        const QString prefsPath = dir.filePath(QStringLiteral("prefs.ini"));
        {
            Preferences seed(prefsPath);
            seed.setString(SocketTransport::kBridgeAddressKey, kBridge.toString());
        }
        platform.documents = dir.filePath(QStringLiteral("documents"));
        state = std::make_unique<HomeState>(
            HomeEnvironment{DwLocalizations(false), Clock::system(), platform, &motorUi, prefsPath}, sink);
        state->motor().mcp().socketTransport().setLocalEndpoint(QHostAddress(QHostAddress::LocalHost), 0);
        state->motor().mcp().socketTransport().setBridgePort(port);
    }

    bool waitUntilIdle() const
    {
        return waitUntil([&] { return state->values().shownState == 0; }, 20000);
    }

    QTemporaryDir dir;
    RecordingPlatformServices platform;
    RecordingMotorUi motorUi;
    RecordingSink sink;
    std::unique_ptr<HomeState> state;
};

QStringList simArguments(quint16 port)
{
    return {QStringLiteral("--bind"), kBridge.toString() + QLatin1Char(':') + QString::number(port)};
}

TEST(HomeStateLink, aPageThatGoesAwayWithAStopPendingStillStopsTheMotor)
{
    const quint16 port = freePort();
    SimProcess sim;
    ASSERT_TRUE(sim.start(simArguments(port)));
    {
        LinkedHome home(port);
        ASSERT_TRUE(home.waitUntilIdle());
        home.state->onButtonStartStop();
        ASSERT_TRUE(waitUntil([&] { return home.state->values().running; }, 20000));
        home.state->onButtonStartStop();
        ASSERT_TRUE(home.state->drive().hasPendingStop());
        // The window closes at once, long before the stop's 800 ms.
    }
    // Another host asks the motor: it was stopped, not left enabled at zero speed.
    LinkedHome observer(port);
    EXPECT_TRUE(observer.waitUntilIdle()) << "state " << observer.state->values().shownState;
}

TEST(HomeStateLink, aMotorRestartedBehindALinkThatStayedUpGetsItsDataLogAgain)
{
    const quint16 port = freePort();
    auto sim = std::make_unique<SimProcess>();
    ASSERT_TRUE(sim->start(simArguments(port)));
    LinkedHome home(port);
    HomeState &state = *home.state;
    ASSERT_TRUE(home.waitUntilIdle());
    ASSERT_TRUE(waitUntil([&] { return home.sink.appendsOf(LiveChart::Currents) >= 3; }, 20000));

    // Power cut and back within a second: the PINGs go on being answered, the link stays up,
    // and the new motor knows no data-log configuration.
    LogCapture log(LogLevel::Warning);
    sim->kill();
    sim = std::make_unique<SimProcess>();
    ASSERT_TRUE(sim->start(simArguments(port)));
    ASSERT_TRUE(state.motor().isConnected());

    state.onButtonStartStop();
    ASSERT_TRUE(waitUntil([&] { return state.values().running; }, 20000));
    ASSERT_TRUE(state.dataLogger().opened());
    const QString csv = state.dataLogger().logPath();
    const std::size_t appendsBefore = home.sink.appends.size();
    EXPECT_TRUE(waitUntil([&] { return fileLines(csv) > 50; }, 20000)) << fileLines(csv) << " lines";
    EXPECT_GT(home.sink.appends.size(), appendsBefore);
    // Whether the simulator was found silent while stopped or only once running depends on how
    // long it had streamed while stopped before.
    EXPECT_EQ(log.matching(QStringLiteral("Data log lost: no data-log packet for 2 s")).size(), 1)
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(state.motor().isConnected());
}

TEST(HomeStateLink, aMotorThatGoesAwayIsALostLinkNotALostDataLog)
{
    const quint16 port = freePort();
    SimProcess sim;
    ASSERT_TRUE(sim.start(simArguments(port)));
    LinkedHome home(port);
    HomeState &state = *home.state;
    ASSERT_TRUE(home.waitUntilIdle());
    state.onButtonStartStop();
    ASSERT_TRUE(waitUntil([&] { return state.values().running; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return home.sink.appendsOf(LiveChart::Currents) >= 3; }, 20000));

    // The data log falls silent 2 s before the link's supervision gives up on the motor: that
    // silence is the link's, and nothing is read or configured into it.
    LogCapture log(LogLevel::Warning);
    sim.kill();
    ASSERT_TRUE(waitUntil([&] { return !log.matching(QStringLiteral("Connection lost!")).isEmpty(); }, 20000));
    EXPECT_TRUE(log.matching(QStringLiteral("Data log lost")).isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace rv::test

// The home page's state with the real Motor against the emulated USB motor: what the page is told
// when the device is pulled out or falls silent, and what the Motor keeps of the lost link.
#include "live/home_state.h"
#include "live/live_test_support.h"

#include "common/clock.h"
#include "common/platform_services.h"
#include "common/preferences.h"
#include "motor/motor.h"
#include "motor/parameter_set.h"
#include "protocol/motor_control_protocol.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "transport/socket_transport.h"
#include "usb/usb_test_support.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTemporaryDir>

#include <memory>

namespace rv::test {
namespace {

const QString kLost = QStringLiteral("Connection lost!");
const QString kConnected = QStringLiteral("Successfully connected! Trying to retrieve parameters...");

class HomeStateUsbTest : public UsbSimFixture
{
protected:
    void SetUp() override
    {
        UsbSimFixture::SetUp();
        const QString prefsPath = dir.filePath(QStringLiteral("prefs.ini"));
        {
            // Where the engine falls back to the bridge no motor listens, and its socket takes a
            // port of its own: the only motor here is the USB one.
            Preferences seed(prefsPath);
            seed.setString(SocketTransport::kBridgeAddressKey, QStringLiteral("127.0.0.3"));
        }
        platform.documents = dir.filePath(QStringLiteral("documents"));
        state = std::make_unique<HomeState>(
            HomeEnvironment{DwLocalizations(false), Clock::system(), platform, &motorUi, prefsPath}, sink);
        state->motor().mcp().socketTransport().setLocalEndpoint(QHostAddress(QHostAddress::LocalHost), 0);
    }
    void TearDown() override
    {
        state.reset();
        UsbSimFixture::TearDown();
    }

    // Connected over USB, the parameters read and the readings live on the page.
    bool live()
    {
        return waitUntil(
            [&] {
                return state->usbMode() && state->motor().parametersReadOnThisLink()
                       && state->values().link == LinkState::Live;
            },
            30000);
    }
    int linkToasts(const QString &text) const
    {
        int n = 0;
        for (const RecordingMotorUi::Toast &t : motorUi.toasts)
            n += t.link && t.text == text;
        return n;
    }

    QTemporaryDir dir;
    RecordingPlatformServices platform;
    RecordingMotorUi motorUi;
    RecordingSink sink;
    std::unique_ptr<HomeState> state;
};

TEST_F(HomeStateUsbTest, pullingTheDeviceOutShowsNoLinkKeepsTheScreenAndForgetsTheUsbValues)
{
    ASSERT_TRUE(live());
    ASSERT_TRUE(waitUntil([&] { return state->motor().getRuntimeReg(reg::BusVoltage)->toDouble() > 20; }));
    ASSERT_FALSE(sink.callsStarting(QStringLiteral("voltage")).isEmpty());
    sink.reset();

    setSimSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", true);
    ASSERT_TRUE(waitUntil([&] { return state->values().link == LinkState::NoLink; }, 30000));
    EXPECT_EQ(linkToasts(kLost), 1);
    EXPECT_FALSE(state->usbMode());
    EXPECT_TRUE(sink.calls.contains(QStringLiteral("stale 1")));
    // The last USB reading stays on screen as it was: never divided as a serial one (2.4 V).
    EXPECT_TRUE(sink.callsStarting(QStringLiteral("voltage")).isEmpty()) << sink.calls.join('|').toStdString();
    EXPECT_GT(state->values().lastBusVoltage, 20);

    // The Motor holds nothing of the USB device: no readings, no read set, and the set a start
    // would have (defaults and preferences), not USB values for the serial rows.
    const Motor &motor = state->motor();
    EXPECT_EQ(motor.getRuntimeReg(reg::BusVoltage)->toDouble(), 0);
    EXPECT_TRUE(motor.retrievedParameters().empty());
    EXPECT_FALSE(motor.parametersReadOnThisLink());
    ParameterSet atStart = defaultParameters();
    loadParametersFromPrefs(atStart, state->prefs());
    EXPECT_EQ(motor.parameters(), atStart);

    // Plugged in again: a new link, read afresh, live again.
    setSimSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", false);
    ASSERT_TRUE(live());
    EXPECT_EQ(linkToasts(kConnected), 2);
    EXPECT_TRUE(sink.calls.contains(QStringLiteral("stale 0")));
}

TEST_F(HomeStateUsbTest, aDeviceThatFallsSilentIsLostAfterAFewFailedReadsAndFoundWhenItAnswers)
{
    ASSERT_TRUE(live());
    LogCapture log(LogLevel::Info);
    setSimSwitch("ROTAVISOR_USB_SIM_SILENT", true);
    ASSERT_TRUE(waitUntil([&] { return state->values().link == LinkState::NoLink; }, 30000))
        << "failed reads in a row make a silent device a lost one";
    EXPECT_EQ(linkToasts(kLost), 1);

    // While it stays silent, no connection is announced and the log does not fill up with the
    // same failures: each is told once.
    waitUntil([] { return false; }, 5000);
    EXPECT_EQ(linkToasts(kConnected), 1);
    EXPECT_EQ(state->values().link, LinkState::NoLink);
    const QStringList lines = log.lines();
    EXPECT_LT(lines.size(), 40) << lines.join('\n').toStdString();
    for (const QString &line : lines)
        EXPECT_LE(lines.count(line), 3) << line.toStdString();

    setSimSwitch("ROTAVISOR_USB_SIM_SILENT", false);
    ASSERT_TRUE(live());
    EXPECT_EQ(linkToasts(kConnected), 2);
    EXPECT_EQ(linkToasts(kLost), 1);
}

} // namespace
} // namespace rv::test

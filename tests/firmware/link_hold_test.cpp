// From the bootloader entry command on, the board must hear nothing but the bootloader dialogue:
// a Motor wired as the window wires it, a board on loopback UDP or a pseudo-terminal, and the
// board's record of every byte that reached it after user command 177 as the tap.
#include "firmware/bootloader_frames.h"
#include "firmware/test_board.h"

#include "common/clock.h"
#include "common/platform_services.h"
#include "common/preferences.h"
#include "motor/motor.h"
#include "motor/motor_ui.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_port_driver.h"
#include "transport/socket_transport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <string>
#include <utility>

using namespace rv;
using rv::test::bytes;
using rv::test::LogCapture;
using rv::test::makeHexWithObjcopy;
using rv::test::randomBytes;
using rv::test::waitUntil;

namespace {

constexpr quint32 kBase = 0x08000000;

enum class Wire { Bridge, Serial };

// What a clean update of `image` (a whole number of blocks) writes from the sync on: the erase,
// the first `blocks` blocks and, when they are all of them, the restart.
QByteArray dialogue(const QByteArray &image, qsizetype blocks)
{
    QByteArray out = bytes({0x7F}) + bootloader::commandFrame(bootloader::kExtendedErase)
                     + bootloader::erasePageListFrame(bootloader::firstPage(kBase),
                                                      bootloader::pageCount(image.size()));
    const qsizetype end = blocks * bootloader::kBlockSize;
    for (qsizetype offset = 0; offset < end; offset += bootloader::kBlockSize) {
        out += bootloader::commandFrame(bootloader::kWriteMemory);
        out += bootloader::writeAddressFrame(kBase + static_cast<quint32>(offset));
        out += bootloader::writeDataFrame(image.sliced(offset, bootloader::kBlockSize));
    }
    if (end == image.size())
        out += bootloader::commandFrame(bootloader::kRestart);
    return out;
}

// "equal", or where the first byte differs and what the board got there.
std::string firstDifference(const QByteArray &got, const QByteArray &expected)
{
    const qsizetype n = std::min(got.size(), expected.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (got[i] != expected[i])
            return "byte " + std::to_string(i) + ": got " + got.mid(i, 16).toHex(' ').toStdString() + ", expected "
                   + expected.mid(i, 16).toHex(' ').toStdString();
    }
    return got.size() == expected.size()
               ? std::string("equal")
               : "lengths " + std::to_string(got.size()) + " and " + std::to_string(expected.size());
}

class LinkHold : public ::testing::TestWithParam<Wire>
{
protected:
    void TearDown() override { motor.reset(); }

    // The board on the wire under test, a Motor looking for it; `onConnected` runs on the turn
    // after the link came up, once the Motor has queued its reads.
    void start(std::function<void()> onConnected = {})
    {
        prefs.setString(SocketTransport::kBridgeAddressKey, test::UdpBoard::kAddress.toString());
        quint16 bridgePort = 0;
        if (GetParam() == Wire::Bridge) {
            udpBoard = std::make_unique<test::UdpBoard>();
            ASSERT_TRUE(udpBoard->bound);
            board = &udpBoard->logic;
            bridgePort = udpBoard->port();
        } else {
            ptyBoard = std::make_unique<test::PtyBoard>();
            ASSERT_TRUE(ptyBoard->ok());
            board = &ptyBoard->logic;
            prefs.setString(QStringLiteral("selectedSerialDevice"), ptyBoard->slavePath);
            // Nobody listens there: the bridge must not be the shared 4001.
            QUdpSocket probe;
            probe.bind(test::UdpBoard::kAddress, 0);
            bridgePort = probe.localPort();
        }
        motor = std::make_unique<Motor>(MotorEnvironment{DwLocalizations(false), prefs, Clock::system(), platform, &ui},
                                        createSystemSerialPortDriver());
        motor->mcp().socketTransport().setLocalEndpoint(QHostAddress(QStringLiteral("127.0.0.61")), 0);
        motor->mcp().socketTransport().setBridgePort(bridgePort);
        motor->setCallbacks(
            [this, onConnected] {
                if (onConnected)
                    QTimer::singleShot(0, motor.get(), onConnected);
            },
            {}, {}, {});
        // A BEACON now rather than at the next 2 s tick.
        ASSERT_TRUE(waitUntil([&] { return motor->mcp().socketConnected() || motor->mcp().serialConnected(); }));
        motor->mcp().supervisionTick();
    }

    QString hexOf(const QByteArray &image)
    {
        QString path;
        EXPECT_TRUE(makeHexWithObjcopy(QDir(dir.path()), QStringLiteral("fw"), image, kBase, &path));
        return path;
    }

    QByteArray tapped() const { return board->bootloaderInput.join(); }

    LogCapture log{LogLevel::Debug};
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    RecordingMotorUi ui;
    RecordingPlatformServices platform;
    std::unique_ptr<test::UdpBoard> udpBoard;
    std::unique_ptr<test::PtyBoard> ptyBoard;
    test::BoardLogic *board = nullptr;
    std::unique_ptr<Motor> motor;
};

// The technician flashes as soon as the motor answers: the parameter and identification reads of
// the new link are still waiting behind the send spacing, and the large file takes long to read.
TEST_P(LinkHold, flashRightAfterConnectingPutsOnlyBootloaderBytesOnTheWireAfterTheEntryCommand)
{
    const QByteArray image = randomBytes(300 * 1024, 19);
    const QString hex = hexOf(image);
    bool flashed = false;
    start([&] {
        if (!std::exchange(flashed, true))
            motor->updateFirmware(hex);
    });

    // The first blocks tell: whatever was queued would have gone out right after the entry.
    const QByteArray expected = dialogue(image, 4);
    ASSERT_TRUE(waitUntil([&] { return flashed; }));
    ASSERT_TRUE(waitUntil([&] { return tapped().size() >= expected.size() || !motor->updatingFirmware(); }, 30000));
    EXPECT_EQ(board->entered, 1);
    const QByteArray got = tapped().first(std::min(tapped().size(), expected.size()));
    EXPECT_EQ(firstDifference(got, expected), "equal");
}

// Requests asked for while the board is in its bootloader (a page, the CLI, a sequence's next step)
// never reach it, and nothing is left waiting for answers that cannot come; afterwards the
// supervision finds the restarted board by its PING answers.
TEST_P(LinkHold, requestsDuringTheUpdateAreRefusedAndNothingIsLeftWaiting)
{
    start();
    ASSERT_TRUE(waitUntil([&] { return motor->isConnected(); }));
    const QByteArray image = randomBytes(3 * bootloader::kBlockSize, 3);
    const QString hex = hexOf(image);

    int bursts = 0;
    bool leftWaiting = false;
    int pingsInBootloader = 0;
    board->beforeBootloader = [&](const QByteArray &) {
        pingsInBootloader = board->pings;
        QTimer::singleShot(0, motor.get(), [&] {
            if (!motor->mcp().updating())
                return;
            ++bursts;
            motor->retrieveParameters();
            motor->retrieveRuntimeStatus();
            motor->startMotor();
            motor->mcp()._sendPing();
            motor->mcp()._sendBeacon();
            motor->mcp().cmdStopMotorNow();
            leftWaiting = leftWaiting || motor->userCommands().busy() || motor->mcp().responseHandlers().size() > 0;
        });
    };
    motor->updateFirmware(hex);
    ASSERT_TRUE(waitUntil([&] { return !motor->updatingFirmware(); }, 30000));

    EXPECT_EQ(ui.count(MotorToastKind::Success, QStringLiteral("update success")), 1);
    EXPECT_EQ(firstDifference(tapped(), dialogue(image, 3)), "equal");
    EXPECT_GE(bursts, 5);
    EXPECT_FALSE(leftWaiting);
    EXPECT_EQ(ui.count(MotorToastKind::Warning), 0);
    EXPECT_EQ(log.matching(QStringLiteral("not sent (nor any other until released)")).size(), 1);
    // The board's return was seen by a PING answer.
    EXPECT_GT(board->pings, pingsInBootloader);
}

INSTANTIATE_TEST_SUITE_P(Wires, LinkHold, ::testing::Values(Wire::Bridge, Wire::Serial),
                         [](const ::testing::TestParamInfo<Wire> &info) {
                             return info.param == Wire::Bridge ? std::string("bridge") : std::string("serial");
                         });

} // namespace

// A recovery run against the simulated bootloader left the way an interrupted update leaves it:
// synchronised or not, half a command, half a frame. One run must write the image.
#include "firmware/firmware_updater.h"

#include "common/clock.h"
#include "common/preferences.h"
#include "firmware/bootloader_frames.h"
#include "firmware/test_board.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_port_driver.h"
#include "transport/socket_transport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>

using namespace rv;
using rv::test::bytes;
using rv::test::makeHexWithObjcopy;
using rv::test::randomBytes;
using rv::test::waitUntil;

namespace {

// A board waiting in its bootloader behind a pseudo-terminal, and an engine on that port with
// no motor link (as the recovery run meets it).
class Recovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeHexWithObjcopy(QDir(dir.path()), QStringLiteral("fw"), image, 0x08000000, &hex));
    }
    void TearDown() override { stop(); }

    void stop()
    {
        updater.reset();
        engine.reset();
        ptyBoard.reset();
    }

    void startBoard()
    {
        stop();
        ptyBoard = std::make_unique<test::PtyBoard>(sim::BootloaderOptions{}, true);
        ASSERT_TRUE(ptyBoard->ok());
        prefs.setString(QStringLiteral("selectedSerialDevice"), ptyBoard->slavePath);
        // No bridge answers there: the tests' own loopback address, not the shared default.
        prefs.setString(SocketTransport::kBridgeAddressKey, test::UdpBoard::kAddress.toString());
        engine = std::make_unique<MotorControlProtocol>(DwLocalizations(false), prefs, Clock::system(),
                                                        createSystemSerialPortDriver());
        engine->socketTransport().setLocalEndpoint(QHostAddress(QStringLiteral("127.0.0.61")), 0);
        updater = std::make_unique<FirmwareUpdater>(*engine);
        ASSERT_TRUE(waitUntil([&] { return engine->serialConnected(); }));
    }

    // The engine's link checks reach the bootloader too; the state is made right before the
    // run's first byte (which is 0xFF or 0x7F, never the start of an ASPEP packet), so they
    // cannot change it. Every answer to the bytes that make it must be an acknowledgement.
    void leaveBootloaderAt(const QByteArray &state)
    {
        test::BoardLogic &board = ptyBoard->logic;
        board.beforeBootloader = [&board, state, done = false](const QByteArray &chunk) mutable {
            const auto first = static_cast<std::uint8_t>(chunk.front());
            if (done || (first != 0xFF && first != bootloader::kSync))
                return;
            done = true;
            board.bootloader.enter();
            for (const QByteArray &answer : board.bootloader.receive(state))
                EXPECT_EQ(answer.front(), static_cast<char>(bootloader::kAck));
        };
    }

    std::optional<bool> recover(FirmwareUpdateOptions options = {.boardInBootloader = true})
    {
        std::optional<bool> result;
        updater->setOptions(options);
        updater->updateFirmware(hex, {}, {}, [&](bool ok) { result = ok; });
        waitUntil([&] { return result.has_value(); }, 60000);
        return result;
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    const QByteArray image = randomBytes(1500, 19);
    QString hex;
    std::unique_ptr<test::PtyBoard> ptyBoard;
    std::unique_ptr<MotorControlProtocol> engine;
    std::unique_ptr<FirmwareUpdater> updater;
};

TEST_F(Recovery, oneRunWritesTheImageWhateverStateTheBootloaderWasLeftIn)
{
    const QByteArray write = bytes({0x7F, 0x31, 0xCE});
    const QByteArray erase = bytes({0x7F, 0x44, 0xBB});
    const QByteArray address = bootloader::writeAddressFrame(0x08000000);
    struct Case
    {
        const char *name;
        QByteArray state;
    };
    // With 64-byte filler chunks, "waiting for a command" leaves no byte over after the filler
    // and "half a command" an odd one.
    const Case cases[] = {
        {"not synchronised", {}},
        {"waiting for a command", bytes({0x7F})},
        {"half a command", write.first(2)},
        {"waiting for a write address", write},
        {"part of a write address", write + address.first(2)},
        {"waiting for a data frame (erased cells)", write + address},
        {"part of a data frame", write + address + QByteArray(1, '\xFF') + randomBytes(100, 3)},
        {"the page count's first byte (the longest list)", erase + bytes({0x03})},
        {"the page count only", erase + bytes({0x00, 0x02})},
        {"part of a page list", erase + bytes({0x00, 0x02, 0x00, 0x00, 0x00})},
        {"waiting for a read address", bytes({0x7F, 0x11, 0xEE})},
        {"waiting for a read length", bytes({0x7F, 0x11, 0xEE}) + address},
        {"waiting for a Go address", bytes({0x7F, 0x21, 0xDE})},
        {"part of a Go address", bytes({0x7F, 0x21, 0xDE, 0x08, 0x00})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startBoard();
        leaveBootloaderAt(c.state);
        ASSERT_EQ(recover(), true);
        EXPECT_TRUE(ptyBoard->logic.bootloader.flash().bytes().first(image.size()) == image);
        EXPECT_EQ(ptyBoard->logic.restarts, 1);
    }
}

TEST_F(Recovery, aRomBootloaderHearsTheSyncFirstAndNoFiller)
{
    startBoard();
    ASSERT_TRUE(recover({.boardInBootloader = true, .romBootloader = true}).has_value());
    const QList<QByteArray> &in = ptyBoard->logic.bootloaderInput;
    const auto firstOfRun = std::find_if(in.begin(), in.end(), [](const QByteArray &chunk) {
        return chunk.front() == static_cast<char>(bootloader::kSync) || chunk.front() == '\xFF';
    });
    ASSERT_NE(firstOfRun, in.end());
    EXPECT_EQ(*firstOfRun, bytes({0x7F}));
}

} // namespace

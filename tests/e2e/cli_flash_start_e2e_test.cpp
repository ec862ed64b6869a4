// rotavisor-cli flash against simulated bootloaders that start the image only by Go (a stock
// bootloader) or not at all, and against a board in the chip's own ROM bootloader.
#include "e2e/cli_process.h"
#include "e2e/sim_process.h"
#include "support/hex_image.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using rv::test::flashAt;
using rv::test::kImageBase;
using rv::test::makeHexImage;
using rv::test::runCli;
using rv::test::SimProcess;

namespace {

// The end message the CLI prints when the image was written but the board did not restart. The Go
// test below expects it to be absent, so a start by Go must count as a restart.
const QString kNotRestarted = QStringLiteral("image written but the board did not restart (power-cycle it)");

// Simulator arguments for a board reached only through a pseudo-terminal whose link sits at `tty`,
// a path in the test's temporary directory. The CLI is then pointed at that same path with --port.
// `extra` comes after these four arguments.
QStringList ptySim(const QString &tty, const QStringList &extra)
{
    return QStringList{QStringLiteral("--no-udp"), QStringLiteral("--pty"), QStringLiteral("--pty-link"), tty} + extra;
}

TEST(CliFlashStart, a300KiBImageOnABootloaderThatRefusesTheRestartCommandIsStartedByGo)
{
    QTemporaryDir dir;
    QString hex;
    // 300 * 1024 = 307200 bytes, asserted exactly. This is far more than the ROM test's 5000
    // bytes, which is why the CLI run below is given 300000 ms rather than 120000.
    const QByteArray image = makeHexImage(dir.path(), 300 * 1024, &hex);
    ASSERT_EQ(image.size(), 300 * 1024);
    const QString flash = dir.filePath(QStringLiteral("flash.bin"));
    const QString tty = dir.filePath(QStringLiteral("tty"));
    SimProcess sim;
    // Only the restart command is refused (nack:restart) and Go is left alone. The CLI must
    // therefore fall back to Go and still exit 0 without the not-restarted message.
    ASSERT_TRUE(sim.start(ptySim(tty, {QStringLiteral("--flash-file"), flash, QStringLiteral("--bootloader-fault"),
                                       QStringLiteral("nack:restart")})));
    const QStringList port{QStringLiteral("--port"), tty};
    const auto r = runCli(port + QStringList{QStringLiteral("flash"), hex}, 300000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(kNotRestarted));
    EXPECT_EQ(flashAt(flash, kImageBase, image.size()), image);
    // A `link` run on the same port that exits 0 shows the motor answering again after the update.
    const auto link = runCli(port + QStringList{QStringLiteral("link")});
    EXPECT_EQ(link.exitCode, 0) << link.err.toStdString();
}

TEST(CliFlashStart, aBoardInTheChipsRomBootloaderIsWrittenAndStartedWithRom)
{
    QTemporaryDir dir;
    QString hex;
    const QByteArray image = makeHexImage(dir.path(), 5000, &hex);
    ASSERT_EQ(image.size(), 5000);
    const QString flash = dir.filePath(QStringLiteral("flash.bin"));
    const QString tty = dir.filePath(QStringLiteral("tty"));
    SimProcess sim;
    ASSERT_TRUE(sim.start(ptySim(tty, {QStringLiteral("--flash-file"), flash, QStringLiteral("--bootloader")})));
    const QStringList port{QStringLiteral("--port"), tty};
    // --rom with --baud 57600 and --verify. The verify step is checked through its message on
    // stderr, and the flash contents are checked directly as well.
    const auto r = runCli(port + QStringList{QStringLiteral("flash"), QStringLiteral("--rom"), hex,
                                             QStringLiteral("--baud"), QStringLiteral("57600"), QStringLiteral("--verify")},
                          120000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("verified: the flash holds the image"))) << r.err.toStdString();
    EXPECT_EQ(flashAt(flash, kImageBase, image.size()), image);
    // Go started the image, and the port is back at the link's settings: the motor answers.
    const auto link = runCli(port + QStringList{QStringLiteral("link")});
    EXPECT_EQ(link.exitCode, 0) << link.err.toStdString();
}

TEST(CliFlashStart, romIsForASerialPortAndBaudGoesWithRom)
{
    QTemporaryDir dir;
    QString hex;
    ASSERT_FALSE(makeHexImage(dir.path(), 1000, &hex).isEmpty());
    // --baud without --rom is a usage error (exit 2). So is a baud that is not a number, even when
    // --rom is given.
    const auto baudAlone = runCli({QStringLiteral("flash"), QStringLiteral("--baud"), QStringLiteral("57600"), hex});
    EXPECT_EQ(baudAlone.exitCode, 2);
    const auto badBaud = runCli({QStringLiteral("flash"), QStringLiteral("--rom"), QStringLiteral("--baud"),
                                 QStringLiteral("fast"), hex});
    EXPECT_EQ(badBaud.exitCode, 2);

    // The bridge alone: a simulator behind it, and still no way to carry the parity.
    SimProcess sim;
    // The simulator runs with only --bootloader, so it is reached over the network. With --port
    // set to "unknown", --rom is refused with exit 3 and a message that it works over a serial
    // port only.
    ASSERT_TRUE(sim.start({QStringLiteral("--bootloader")}));
    const auto r = runCli({QStringLiteral("--port"), QStringLiteral("unknown"), QStringLiteral("flash"),
                           QStringLiteral("--rom"), hex},
                          60000);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("over a serial port only"))) << r.err.toStdString();
}

} // namespace

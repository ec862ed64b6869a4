// rotavisor-cli flash against the simulator's bootloader, over the bridge and over a
// pseudo-terminal: the board's flash ends up equal to the image and the motor comes back.
#include "e2e/cli_process.h"
#include "e2e/sim_process.h"
#include "support/hex_image.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using rv::test::runCli;
using rv::test::SimProcess;
using rv::test::flashAt;
using rv::test::kImageBase;
using rv::test::makeHexImage;

// The parameter chooses the link: false runs the command-line tool against the simulator over the
// bridge, true over a pseudo-terminal reached through a link in the temporary folder.
class CliFlash : public ::testing::TestWithParam<bool>
{
};

TEST_P(CliFlash, aSeventyThousandByteImageLandsInFlashAndTheMotorComesBack)
{
    const bool overPty = GetParam();
    QTemporaryDir dir;
    QString hex;
    // The returned bytes are what the simulator's flash is compared against later; hex receives
    // the path of the file to flash.
    const QByteArray image = makeHexImage(dir.path(), 70000, &hex);
    ASSERT_EQ(image.size(), 70000);
    const QString flash = dir.filePath(QStringLiteral("flash.bin"));
    const QString tty = dir.filePath(QStringLiteral("tty"));

    SimProcess sim;
    QStringList simArgs{QStringLiteral("--flash-file"), flash};
    QStringList cliArgs;
    if (overPty) {
        // With --no-udp and --pty the simulator is reached through the tty link, and the tool is
        // pointed at that same path with --port.
        simArgs << QStringLiteral("--no-udp") << QStringLiteral("--pty") << QStringLiteral("--pty-link") << tty;
        cliArgs << QStringLiteral("--port") << tty;
    }
    ASSERT_TRUE(sim.start(simArgs));

    // Flashing may take up to 120000 ms; stderr must report 35 pages to erase and stdout the final
    // progress line.
    const auto r = runCli(cliArgs + QStringList{QStringLiteral("flash"), hex}, 120000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Erasing pages (35 in total)...")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("progress 100.00%")));
    // flashAt reads image.size() bytes at kImageBase from the simulator's flash file, which must
    // match the image byte for byte.
    EXPECT_EQ(flashAt(flash, kImageBase, image.size()), image);

    // Back in its motor application: the link comes up again.
    const auto link = runCli(cliArgs + QStringList{QStringLiteral("link")});
    EXPECT_EQ(link.exitCode, 0);
    EXPECT_EQ(link.out.trimmed(), overPty ? QStringLiteral("connected via serial") : QStringLiteral("connected via bridge"));
}

INSTANTIATE_TEST_SUITE_P(BridgeAndSerial, CliFlash, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("serial") : std::string("bridge"); });

TEST(CliFlashFailures, aBrokenFileOrABoardThatNeverAnswersFails)
{
    QTemporaryDir dir;
    // With no simulator started yet, a missing hex file gives exit code 5.
    EXPECT_EQ(runCli({QStringLiteral("flash"), dir.filePath(QStringLiteral("missing.hex"))}).exitCode, 5);

    QString hex;
    ASSERT_FALSE(makeHexImage(dir.path(), 5000, &hex).isEmpty());
    SimProcess sim;
    // The simulator's bootloader stays silent at sync, so the tool cannot connect and exits with
    // 4.
    ASSERT_TRUE(sim.start({QStringLiteral("--bootloader-fault"), QStringLiteral("silence:sync")}));
    const auto r = runCli({QStringLiteral("flash"), hex}, 60000);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Failed to connect to the board")));
}

TEST(CliFlashRecovery, aBoardLeftInItsBootloaderIsWrittenAndVerifiedWithoutAMotorLink)
{
    QTemporaryDir dir;
    QString hex;
    const QByteArray image = makeHexImage(dir.path(), 5000, &hex);
    ASSERT_EQ(image.size(), 5000);
    const QString flash = dir.filePath(QStringLiteral("flash.bin"));
    const QString tty = dir.filePath(QStringLiteral("tty"));
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--flash-file"), flash, QStringLiteral("--bootloader"), QStringLiteral("--no-udp"),
                           QStringLiteral("--pty"), QStringLiteral("--pty-link"), tty}));

    const QStringList port{QStringLiteral("--port"), tty, QStringLiteral("--timeout"), QStringLiteral("3")};
    // The simulator starts in its bootloader, so no motor answers: the tool must go to the
    // bootloader directly, save no parameters, and with --verify report that the flash holds the
    // image.
    const auto r = runCli(port + QStringList{QStringLiteral("flash"), QStringLiteral("--verify"), hex}, 120000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("trying the bootloader directly"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("parameters saved"))) << "no motor answered: nothing to save";
    EXPECT_TRUE(r.err.contains(QStringLiteral("verified: the flash holds the image"))) << r.err.toStdString();
    EXPECT_EQ(flashAt(flash, kImageBase, image.size()), image);

    // The image runs: the motor link comes up.
    const auto link = runCli(port + QStringList{QStringLiteral("link")});
    EXPECT_EQ(link.exitCode, 0) << link.err.toStdString();
}

TEST(CliFlashRecovery, aBoardThatKeepsToItsBootloaderAfterTheRestartIsNoSuccess)
{
    // A stock bootloader that refuses the restart command and Go alike.
    QTemporaryDir dir;
    QString hex;
    ASSERT_FALSE(makeHexImage(dir.path(), 3000, &hex).isEmpty());
    const QString tty = dir.filePath(QStringLiteral("tty"));
    SimProcess sim;
    // The simulator refuses both the restart command and Go, so the image is written but the board
    // stays in its bootloader; the tool must report that and exit with 6, not 0.
    ASSERT_TRUE(sim.start({QStringLiteral("--bootloader-fault"), QStringLiteral("nack:restart,nack:go"), QStringLiteral("--no-udp"),
                           QStringLiteral("--pty"), QStringLiteral("--pty-link"), tty}));
    const auto r = runCli({QStringLiteral("--port"), tty, QStringLiteral("flash"), hex}, 120000);
    EXPECT_EQ(r.exitCode, 6);
    EXPECT_TRUE(r.err.contains(QStringLiteral("image written but the board did not restart (power-cycle it)")))
        << r.err.toStdString();
}

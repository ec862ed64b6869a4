// rotavisor-cli flash against the simulator's bootloader, over the bridge and over a
// pseudo-terminal: the board's flash ends up equal to the image and the motor comes back.
#include "e2e/cli_process.h"
#include "e2e/sim_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

using rv::test::runCli;
using rv::test::SimProcess;

namespace {

constexpr quint32 kFlashStart = 0x08000000;
constexpr quint32 kImageBase = 0x08004000;

// A random image and its Intel HEX file made by objcopy, the way a firmware build makes one.
QByteArray makeHex(const QString &dir, int size, QString *hexPath)
{
    QByteArray image(size, '\0');
    QRandomGenerator rng(size);
    for (char &c : image)
        c = static_cast<char>(rng.bounded(256));
    const QString bin = dir + QStringLiteral("/image.bin");
    *hexPath = dir + QStringLiteral("/image.hex");
    QFile f(bin);
    if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size())
        return {};
    f.close();
    QProcess objcopy;
    objcopy.start(QStringLiteral("objcopy"), {QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O"), QStringLiteral("ihex"),
                                              QStringLiteral("--change-addresses"), QString::number(kImageBase), bin, *hexPath});
    if (!objcopy.waitForFinished(30000) || objcopy.exitCode() != 0)
        return {};
    return image;
}

QByteArray flashAt(const QString &flashFile, quint32 address, int length)
{
    QFile f(flashFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().mid(address - kFlashStart, length);
}

} // namespace

class CliFlash : public ::testing::TestWithParam<bool>
{
};

TEST_P(CliFlash, aSeventyThousandByteImageLandsInFlashAndTheMotorComesBack)
{
    const bool overPty = GetParam();
    QTemporaryDir dir;
    QString hex;
    const QByteArray image = makeHex(dir.path(), 70000, &hex);
    ASSERT_EQ(image.size(), 70000);
    const QString flash = dir.filePath(QStringLiteral("flash.bin"));
    const QString tty = dir.filePath(QStringLiteral("tty"));

    SimProcess sim;
    QStringList simArgs{QStringLiteral("--flash-file"), flash};
    QStringList cliArgs;
    if (overPty) {
        simArgs << QStringLiteral("--no-udp") << QStringLiteral("--pty") << QStringLiteral("--pty-link") << tty;
        cliArgs << QStringLiteral("--port") << tty;
    }
    ASSERT_TRUE(sim.start(simArgs));

    const auto r = runCli(cliArgs + QStringList{QStringLiteral("flash"), hex}, 120000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Erasing pages (35 in total)...")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("progress 100.00%")));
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
    EXPECT_EQ(runCli({QStringLiteral("flash"), dir.filePath(QStringLiteral("missing.hex"))}).exitCode, 5);

    QString hex;
    ASSERT_FALSE(makeHex(dir.path(), 5000, &hex).isEmpty());
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--bootloader-fault"), QStringLiteral("silence:sync")}));
    const auto r = runCli({QStringLiteral("flash"), hex}, 60000);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Failed to connect to the board")));
}

TEST(CliFlashRecovery, aBoardLeftInItsBootloaderIsWrittenAndVerifiedWithoutAMotorLink)
{
    QTemporaryDir dir;
    QString hex;
    const QByteArray image = makeHex(dir.path(), 5000, &hex);
    ASSERT_EQ(image.size(), 5000);
    const QString flash = dir.filePath(QStringLiteral("flash.bin"));
    const QString tty = dir.filePath(QStringLiteral("tty"));
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--flash-file"), flash, QStringLiteral("--bootloader"), QStringLiteral("--no-udp"),
                           QStringLiteral("--pty"), QStringLiteral("--pty-link"), tty}));

    const QStringList port{QStringLiteral("--port"), tty, QStringLiteral("--timeout"), QStringLiteral("3")};
    const auto r = runCli(port + QStringList{QStringLiteral("flash"), QStringLiteral("--verify"), hex}, 120000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("trying the bootloader directly"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("verified: the flash holds the image"))) << r.err.toStdString();
    EXPECT_EQ(flashAt(flash, kImageBase, image.size()), image);

    // The image runs: the motor link comes up.
    const auto link = runCli(port + QStringList{QStringLiteral("link")});
    EXPECT_EQ(link.exitCode, 0) << link.err.toStdString();
}

TEST(CliFlashRecovery, aBoardThatKeepsToItsBootloaderAfterTheRestartIsNoSuccess)
{
    QTemporaryDir dir;
    QString hex;
    ASSERT_FALSE(makeHex(dir.path(), 3000, &hex).isEmpty());
    const QString tty = dir.filePath(QStringLiteral("tty"));
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--bootloader-fault"), QStringLiteral("nack:restart"), QStringLiteral("--no-udp"),
                           QStringLiteral("--pty"), QStringLiteral("--pty-link"), tty}));
    const auto r = runCli({QStringLiteral("--port"), tty, QStringLiteral("flash"), hex}, 120000);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(r.err.contains(QStringLiteral("image written but the board did not restart (power-cycle it)")))
        << r.err.toStdString();
}

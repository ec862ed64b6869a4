// The "No motor answers" question's choice of a board in the chip's own ROM bootloader: offered
// on a serial port only, and when chosen the image is written and started the chip's way.
#include "motor/motor_harness.h"
#include "support/hex_image.h"
#include "support/recording_toasts.h"
#include "support/wait.h"

#include "live/firmware_update_run.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_transport.h"
#include "ui/firmware/firmware_confirm_dialog.h"
#include "ui/firmware/firmware_update_dialog.h"
#include "ui/firmware/firmware_update_flow.h"
#include "ui/params/confirm_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

using namespace rv;
using rv::test::flashAt;
using rv::test::kImageBase;
using rv::test::makeHexImage;
using rv::test::MotorHarness;
using rv::test::SimProcess;
using rv::test::waitUntil;

namespace {

TEST(FirmwareRomChoice, onASerialPortTheChosenRomBootloaderIsWrittenAndStartedWithGo)
{
    QTemporaryDir dir;
    QString hex;
    const QByteArray image = makeHexImage(dir.path(), 6000, &hex);
    ASSERT_EQ(image.size(), 6000);
    const QString flash = dir.filePath(QStringLiteral("flash.bin"));
    const QString tty = dir.filePath(QStringLiteral("tty"));
    // The board waits in its bootloader and hangs on our restart command: only Go starts it.
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--no-udp"), QStringLiteral("--pty"), QStringLiteral("--pty-link"), tty,
                           QStringLiteral("--flash-file"), flash, QStringLiteral("--bootloader"),
                           QStringLiteral("--bootloader-fault"), QStringLiteral("silence:restart")}));

    MotorHarness harness(false, [&](Preferences &prefs) { prefs.setString(SerialTransport::kSelectedDeviceKey, tty); });
    test::RecordingToasts toasts;
    QWidget host;
    host.show();
    FirmwareUpdateFlow flow(*harness.motor, harness.platform, toasts, UiContext(false), &host);
    ASSERT_TRUE(waitUntil([&] { return harness.motor->mcp().serialConnected(); }));

    harness.platform.pickResult = hex;
    flow.updateRequested();
    ASSERT_NE(flow.question(), nullptr);
    auto *rom = flow.question()->findChild<QCheckBox *>();
    ASSERT_NE(rom, nullptr);
    EXPECT_EQ(rom->text(), QStringLiteral("Board in the chip's ROM bootloader"));
    EXPECT_FALSE(rom->isChecked());
    rom->setChecked(true);
    flow.question()->acceptButton()->click();
    ASSERT_EQ(harness.platform.picks.size(), 1u);
    // The confirmation of the picked file comes first; nothing has been sent yet.
    ASSERT_TRUE(waitUntil([&] { return flow.confirmation() != nullptr; }));
    flow.confirmation()->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return flow.run().ended(); }, 120000));
    EXPECT_EQ(flow.run().progress().step, FirmwareStep::Succeeded) << flow.dialog()->outcomeText().toStdString();
    EXPECT_EQ(flashAt(flash, kImageBase, image.size()), image);
    EXPECT_EQ(harness.motor->mcp().serialTransport().settings(), SerialSettings{});
    EXPECT_TRUE(waitUntil([&] { return harness.motor->isConnected(); }, 20000));
}

TEST(FirmwareRomChoice, overTheBridgeTheQuestionOffersNoRomChoice)
{
    // No simulator: the bridge socket is bound, so the link counts as open, but nobody is there.
    MotorHarness harness(true);
    test::RecordingToasts toasts;
    QWidget host;
    host.show();
    FirmwareUpdateFlow flow(*harness.motor, harness.platform, toasts, UiContext(true), &host);
    ASSERT_TRUE(waitUntil([&] { return harness.motor->mcp().socketConnected(); }));
    flow.updateRequested();
    ASSERT_NE(flow.question(), nullptr);
    EXPECT_EQ(flow.question()->findChild<QCheckBox *>(), nullptr);
    flow.question()->rejectButton()->click();
}

} // namespace

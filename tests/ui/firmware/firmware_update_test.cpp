// The firmware update from the window: the progress dialog driven by the updater's reports, and
// the whole flow against the simulator's bootloader over a bridge of its own.
#include "motor/motor_harness.h"
#include "support/hex_image.h"
#include "support/recording_toasts.h"
#include "support/wait.h"
#include "ui/firmware/flow_bench.h"

#include "live/firmware_update_run.h"
#include "ui/firmware/firmware_confirm_dialog.h"
#include "ui/firmware/firmware_update_dialog.h"
#include "ui/firmware/firmware_update_flow.h"
#include "ui/params/confirm_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

using namespace rv;
using rv::test::MotorHarness;
using rv::test::SimProcess;
using rv::test::flashAt;
using rv::test::kFlashStart;
using rv::test::kImageBase;
using rv::test::makeHexImage;
using rv::test::FlowBench;
using rv::test::waitUntil;

namespace {

// Builds one progress report as the updater would send it. bytesTotal is always 70000, so every
// figures line these tests expect reads "/ 70000 B". A left of -1 is the default, and with it the
// expected figures carry no "s left" part.
FirmwareProgress report(FirmwareStep step, double percent = 0, qint64 done = 0, double speed = 0, double left = -1,
                        const QString &message = {})
{
    FirmwareProgress p;
    p.step = step;
    p.percent = percent;
    p.bytesDone = done;
    p.bytesTotal = 70000;
    p.bytesPerSecond = speed;
    p.secondsLeft = left;
    p.message = message;
    return p;
}

} // namespace

// Drives the dialog only by feeding hand-made reports into run.observe, so no board or simulator
// is involved. The harness takes the same language flag that FlowBench passes it, false here, for
// English.
TEST(FirmwareUpdateDialog, showsTheStepFiguresAndHowTheUpdateEnded)
{
    MotorHarness harness(false);
    FirmwareUpdateRun run(*harness.motor);
    const UiContext en(false);
    QWidget window;
    FirmwareUpdateDialog dialog(run, en, &window);
    dialog.show();

    // Each report moves the current step forward. Steps already passed show ✓, the current one
    // shows ▶ and the ones not reached show ·.
    run.observe(report(FirmwareStep::CheckingFile));
    run.observe(report(FirmwareStep::EnteringBootloader));
    run.observe(report(FirmwareStep::Erasing, 0));
    run.observe(report(FirmwareStep::Writing, 40, 28000, 14336, 2.9));
    EXPECT_EQ(dialog.stepsText(), QStringLiteral("✓ Checking the file\n✓ Entering the bootloader\n✓ Erasing\n"
                                                 "▶ Writing\n· Restarting"));
    // Worked figures: 14336 B/s / 1024 = 14.0 KiB/s, and 2.9 seconds left is shown as "3 s".
    EXPECT_EQ(dialog.figuresText(), QStringLiteral("40 % · 28000 / 70000 B · 14.0 KiB/s · 3 s left"));
    EXPECT_EQ(dialog.percentShown(), 40);
    EXPECT_TRUE(dialog.outcomeText().isEmpty());
    // While it runs the dialog stays: no Close, and Escape does nothing.
    EXPECT_FALSE(dialog.closeButton()->isEnabled());
    // reject() is what Escape triggers on a dialog. The dialog staying visible shows that it
    // ignores reject while the update runs.
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());

    // A failure half-way: the row that failed, why, and the way back to the board's bootloader.
    run.observe(report(FirmwareStep::Failed, 0, 0, 0, -1, QStringLiteral("Failed to program the file to the board")));
    EXPECT_EQ(dialog.stepsText(), QStringLiteral("✓ Checking the file\n✓ Entering the bootloader\n✓ Erasing\n"
                                                 "✗ Writing\n· Restarting"));
    EXPECT_EQ(dialog.outcomeText(), QStringLiteral("Failed while writing: Failed to program the file to the board"));
    // The figures stay where the writing stopped.
    EXPECT_EQ(dialog.figuresText(), QStringLiteral("40 % · 28000 / 70000 B · 14.0 KiB/s"));
    EXPECT_EQ(dialog.percentShown(), 40);
    // A failure after the bootloader was entered counts as leaving the board there. That is what
    // shows Retry and enables Close.
    EXPECT_TRUE(run.boardLeftInBootloader());
    EXPECT_FALSE(dialog.retryButton()->isHidden());
    EXPECT_TRUE(dialog.closeButton()->isEnabled());

    // A file refused before the bootloader was asked for leaves the board alone: no way back needed.
    run.observe(report(FirmwareStep::CheckingFile));
    run.observe(report(FirmwareStep::Failed, 0, 0, 0, -1, QStringLiteral("The firmware data (0x20000000) is outside the flash")));
    EXPECT_EQ(dialog.outcomeText(),
              QStringLiteral("Failed while checking the file: The firmware data (0x20000000) is outside the flash"));
    EXPECT_FALSE(run.boardLeftInBootloader());
    EXPECT_TRUE(dialog.retryButton()->isHidden());
}

// Chinese figures: 20480 / 1024 = 20.0 KiB/s, and 75 seconds left is split into 1 minute and 15
// seconds.
TEST(FirmwareUpdateDialog, speaksChinese)
{
    MotorHarness harness(true);
    FirmwareUpdateRun run(*harness.motor);
    FirmwareUpdateDialog dialog(run, UiContext(true), nullptr);
    run.observe(report(FirmwareStep::Writing, 50, 35000, 20480, 75));
    EXPECT_TRUE(dialog.stepsText().contains(QStringLiteral("▶ 写入")));
    EXPECT_EQ(dialog.figuresText(), QStringLiteral("50 % · 35000 / 70000 B · 20.0 KiB/s · 剩余 1 分 15 秒"));
    // Succeeded carries a speed of 0, yet the figures keep the 20.0 KiB/s from writing. There is
    // no time-left part even though left is 0, not -1.
    run.observe(report(FirmwareStep::Succeeded, 100, 70000, 0, 0));
    EXPECT_EQ(dialog.outcomeText(), QStringLiteral("升级完成，电机已重新连接"));
    EXPECT_EQ(dialog.figuresText(), QStringLiteral("100 % · 70000 / 70000 B · 20.0 KiB/s"));
}

TEST(FirmwareUpdateFlow, aSeventyThousandByteImageIsWrittenWithItsFiguresAndTheWindowAsksBeforeClosing)
{
    QTemporaryDir dir;
    QString hex;
    // makeHexImage returns the raw image bytes and stores the path of the hex file it wrote in
    // `hex`. The flash file is the simulator's flash, so the test can read back what was written.
    const QByteArray image = makeHexImage(dir.path(), 70000, &hex);
    ASSERT_EQ(image.size(), 70000);
    const QString flash = dir.filePath(QStringLiteral("flash.bin"));

    FlowBench bench;
    SimProcess sim;
    ASSERT_TRUE(sim.start(bench.harness.simArguments({QStringLiteral("--flash-file"), flash})));
    // The flow needs a live motor link before UPDATE, so the test waits until the harness is
    // polling the simulator.
    ASSERT_TRUE(bench.harness.waitPolling());

    // The recording platform answers the file picker with this path and records each request in
    // picks, with its title and extensions.
    bench.harness.platform.pickResult = hex;
    bench.flow->updateRequested();
    ASSERT_EQ(bench.harness.platform.picks.size(), 1u);
    EXPECT_EQ(bench.harness.platform.picks[0].title, QStringLiteral("Firmware File"));
    EXPECT_EQ(bench.harness.platform.picks[0].extensions, QStringList{QStringLiteral("hex")});
    ASSERT_TRUE(bench.confirm());
    ASSERT_TRUE(waitUntil([&] { return bench.flow->running(); }));
    ASSERT_NE(bench.flow->dialog(), nullptr);
    EXPECT_TRUE(bench.flow->dialog()->isVisible());

    // UPDATE again while it runs starts nothing; closing the window asks first.
    bench.flow->updateRequested();
    EXPECT_EQ(bench.harness.platform.picks.size(), 1u);
    // close() returning false means the close was refused and a question was raised instead.
    // Rejecting the question leaves the window open and the update running.
    EXPECT_FALSE(bench.host.close());
    ASSERT_NE(bench.flow->question(), nullptr);
    bench.flow->question()->rejectButton()->click();
    EXPECT_TRUE(bench.host.isVisible());

    ASSERT_TRUE(bench.waitEnded());
    EXPECT_EQ(bench.flow->run().progress().step, FirmwareStep::Succeeded) << bench.flow->dialog()->outcomeText().toStdString();
    EXPECT_EQ(flashAt(flash, kImageBase, image.size()), image);
    // runningChanged fires exactly twice, true at the start and false at the end, with no flicker
    // in between.
    EXPECT_EQ(bench.runningChanges, (std::vector<bool>{true, false}));

    // The figures moved while the image was written: bytes, a speed and a time left.
    bool sawSpeed = false;
    bool sawTimeLeft = false;
    qint64 lastDone = 0;
    bool monotonic = true;
    for (const FirmwareProgress &p : bench.seen) {
        if (p.step != FirmwareStep::Writing)
            continue;
        sawSpeed = sawSpeed || p.bytesPerSecond > 0;
        sawTimeLeft = sawTimeLeft || p.secondsLeft > 0;
        monotonic = monotonic && p.bytesDone >= lastDone;
        lastDone = p.bytesDone;
    }
    EXPECT_TRUE(sawSpeed);
    EXPECT_TRUE(sawTimeLeft);
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(lastDone, 70000);
    EXPECT_TRUE(bench.flow->dialog()->closeButton()->isEnabled());
    // Once it ended the window closes without a question.
    EXPECT_TRUE(bench.host.close());
}

TEST(FirmwareUpdateFlow, aFileOutsideTheFlashIsRefusedBeforeTheBoardIsTouched)
{
    QTemporaryDir dir;
    QString hex;
    // The extra argument places the 4096-byte image at 0x20000000, which the checker reports as
    // outside the flash.
    ASSERT_FALSE(makeHexImage(dir.path(), 4096, &hex, 0x20000000).isEmpty());
    const QString flash = dir.filePath(QStringLiteral("flash.bin"));

    FlowBench bench;
    SimProcess sim;
    ASSERT_TRUE(sim.start(bench.harness.simArguments({QStringLiteral("--flash-file"), flash})));
    ASSERT_TRUE(bench.harness.waitPolling());
    // Snapshot of 1 << 21 = 2097152 bytes from kFlashStart, compared after the cancel to show that
    // nothing was written.
    const QByteArray before = flashAt(flash, kFlashStart, 1 << 21);

    bench.harness.platform.pickResult = hex;
    bench.flow->updateRequested();
    // The confirmation reads the file and says why it cannot be written; there is nothing to start.
    ASSERT_TRUE(waitUntil([&] { return bench.flow->confirmation() != nullptr; }));
    FirmwareConfirmDialog *confirmation = bench.flow->confirmation();
    EXPECT_TRUE(confirmation->problemText().contains(QStringLiteral("outside the flash")))
        << confirmation->problemText().toStdString();
    // An empty summary and a disabled Start are how the confirmation shows that the file cannot be
    // used.
    EXPECT_TRUE(confirmation->summaryText().isEmpty());
    EXPECT_FALSE(confirmation->startButton()->isEnabled());
    confirmation->cancelButton()->click();
    EXPECT_FALSE(bench.flow->running());
    EXPECT_EQ(bench.flow->dialog(), nullptr);
    // The parameters folder under the documents stays empty, so no parameters were saved before an
    // update that never started.
    EXPECT_TRUE(QDir(bench.harness.platform.documents + QStringLiteral("/Rotavisor/params")).isEmpty());
    EXPECT_EQ(flashAt(flash, kFlashStart, 1 << 21), before);
    // The board never left its application.
    EXPECT_TRUE(bench.harness.settle());
    EXPECT_TRUE(bench.harness.motor->isConnected());
}

TEST(FirmwareUpdateFlow, aBoardLeftInItsBootloaderByAFailedWriteIsWrittenOnTheWayBack)
{
    QTemporaryDir dir;
    QString hex;
    const QByteArray image = makeHexImage(dir.path(), 20000, &hex);
    ASSERT_EQ(image.size(), 20000);
    const QString flash = dir.filePath(QStringLiteral("flash.bin"));

    FlowBench bench;
    auto sim = std::make_unique<SimProcess>();
    // The simulator's fault argument makes its bootloader refuse part of the write, so the update
    // fails mid-way through writing.
    ASSERT_TRUE(sim->start(bench.harness.simArguments(
        {QStringLiteral("--flash-file"), flash, QStringLiteral("--bootloader-fault"), QStringLiteral("nack:write-data:3")})));
    ASSERT_TRUE(bench.harness.waitPolling());

    bench.harness.platform.pickResult = hex;
    bench.flow->updateRequested();
    ASSERT_TRUE(bench.confirm());
    ASSERT_TRUE(bench.waitEnded());
    EXPECT_EQ(bench.flow->run().progress().step, FirmwareStep::Failed);
    EXPECT_EQ(bench.flow->run().lastWorkingStep(), FirmwareStep::Writing);
    EXPECT_TRUE(bench.flow->dialog()->outcomeText().startsWith(QStringLiteral("Failed while writing")));
    EXPECT_FALSE(bench.flow->dialog()->retryButton()->isHidden());
    // The flash does not hold the whole image, so the write really did stop partway.
    EXPECT_NE(flashAt(flash, kImageBase, image.size()), image);

    // The same board, still in its bootloader (a failed update never restarts it), now without
    // the fault: the motor link stays down, and UPDATE offers to write the bootloader directly.
    const QString simArgsFlash = flash;
    // The first simulator is destroyed before the second starts on the same flash file, so the
    // second sees the flash as the failed write left it.
    sim.reset();
    sim = std::make_unique<SimProcess>();
    // With --bootloader the simulator answers only as a bootloader. The motor link therefore
    // drops, and the test allows 30 s for that.
    ASSERT_TRUE(sim->start(bench.harness.simArguments(
        {QStringLiteral("--flash-file"), simArgsFlash, QStringLiteral("--bootloader")})));
    ASSERT_TRUE(waitUntil([&] { return !bench.harness.motor->isConnected(); }, 30000));

    // Picks is cleared so the empty check below proves that the question comes before any file is
    // picked.
    bench.harness.platform.picks.clear();
    bench.flow->updateRequested();
    ASSERT_NE(bench.flow->question(), nullptr);
    EXPECT_TRUE(bench.flow->question()->content().contains(MotorHarness::kBridgeAddress.toString()));
    EXPECT_TRUE(bench.harness.platform.picks.empty());
    // Accepting the question leads on to the picker, which answers with the same hex as before,
    // and then to the confirmation.
    bench.flow->question()->acceptButton()->click();
    ASSERT_TRUE(bench.confirm());
    ASSERT_EQ(bench.harness.platform.picks.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return bench.flow->running(); }));
    EXPECT_TRUE(bench.flow->run().recovering());
    // A recovery starts without a motor that answers, so there are no parameters to save first.
    EXPECT_TRUE(bench.flow->run().savedParameters().isEmpty()); // no motor answered: nothing to save
    ASSERT_TRUE(bench.waitEnded());
    EXPECT_EQ(bench.flow->run().progress().step, FirmwareStep::Succeeded) << bench.flow->dialog()->outcomeText().toStdString();
    EXPECT_EQ(flashAt(flash, kImageBase, image.size()), image);
    // After the recovered write the board runs its application again, and the motor reconnects
    // over the same bridge.
    EXPECT_TRUE(bench.harness.motor->isConnected());
}

TEST(FirmwareUpdateFlow, aRecoveryNoBoardAnsweredOffersNoWriteAgainAndSaysWhyInChinese)
{
    QTemporaryDir dir;
    QString hex;
    ASSERT_FALSE(makeHexImage(dir.path(), 4096, &hex).isEmpty());

    // No simulator: the bridge socket is bound, so the link counts as open, but nobody is there.
    FlowBench bench(true);
    ASSERT_TRUE(waitUntil([&] { return bench.harness.motor->mcp().socketConnected(); }));
    bench.harness.platform.pickResult = hex;
    bench.flow->updateRequested();
    ASSERT_NE(bench.flow->question(), nullptr);
    bench.flow->question()->acceptButton()->click();
    ASSERT_TRUE(bench.confirm());
    ASSERT_TRUE(waitUntil([&] { return bench.flow->running(); }));
    // A longer wait, up to 30 s, because entering a bootloader that nobody runs can only fail
    // after the run gives up.
    ASSERT_TRUE(bench.waitEnded(30000));
    EXPECT_EQ(bench.flow->run().progress().step, FirmwareStep::Failed);
    // The failure lands before any write, so the board is not counted as left in its bootloader
    // and Retry stays hidden. This is the opposite of the failed-write case.
    EXPECT_EQ(bench.flow->run().lastWorkingStep(), FirmwareStep::EnteringBootloader);
    EXPECT_FALSE(bench.flow->run().boardLeftInBootloader());
    EXPECT_TRUE(bench.flow->dialog()->retryButton()->isHidden());
    // The reason in the interface's language, not the updater's English.
    EXPECT_EQ(bench.flow->dialog()->outcomeText(), QStringLiteral("在“进入引导程序”时失败: 无法连接电路板"));
}

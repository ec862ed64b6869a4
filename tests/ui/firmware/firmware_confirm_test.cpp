// The window's firmware update as the technician meets it, offscreen against the simulator: the
// confirmation with the image's size and range and "Verify after writing" (remembered), the
// read-back row while it runs, and the end view with the version warning, the parameters that
// differ from the file saved before the update, and "Restore".
#include "support/hex_image.h"
#include "ui/firmware/flow_bench.h"

#include "live/firmware_update_check.h"
#include "motor/parameter_file.h"
#include "ui/firmware/firmware_update_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>

using namespace rv;
using rv::test::FlowBench;
using rv::test::waitUntil;

TEST(FirmwareUpdateWindow, confirmsTheImageVerifiesItAndShowsWhatChangedWithAWayBack)
{
    QTemporaryDir dir;
    QString hex;
    ASSERT_EQ(test::makeHexImage(dir.path(), 20480, &hex).size(), 20480);
    FlowBench bench;
    test::SimProcess sim;
    ASSERT_TRUE(sim.start(bench.harness.simArguments()));
    ASSERT_TRUE(bench.harness.waitPolling());
    ASSERT_TRUE(waitUntil([&] { return bench.harness.motor->identificationReadOnThisLink(); }));

    bench.harness.platform.pickResult = hex;
    bench.flow->updateRequested();
    ASSERT_TRUE(waitUntil([&] { return bench.flow->confirmation() != nullptr; }));
    FirmwareConfirmDialog *confirmation = bench.flow->confirmation();
    EXPECT_TRUE(confirmation->isVisible());
    EXPECT_EQ(confirmation->summaryText(), QStringLiteral("20480 bytes (20.0 KiB) at 0x08004000 – 0x08008FFF"));
    EXPECT_TRUE(confirmation->problemText().isEmpty());
    // On by default; a change is remembered at once.
    EXPECT_TRUE(confirmation->verifyBox()->isChecked());
    confirmation->verifyBox()->click();
    EXPECT_FALSE(verifyAfterWriting(bench.harness.prefs));
    confirmation->verifyBox()->click();
    EXPECT_TRUE(verifyAfterWriting(bench.harness.prefs));
    // Nothing went to the board yet.
    EXPECT_FALSE(bench.harness.motor->updatingFirmware());

    QStringList stepsWhileVerifying;
    QObject::connect(&bench.flow->run(), &FirmwareUpdateRun::changed, [&] {
        if (bench.flow->run().progress().step == FirmwareStep::Verifying && bench.flow->dialog())
            stepsWhileVerifying << bench.flow->dialog()->stepsText() + QStringLiteral(" | ")
                                       + bench.flow->dialog()->figuresText();
    });
    confirmation->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return bench.flow->running(); }));
    // The file saved before the update says the motor held 250 in id 5 (the simulator holds
    // 300): after the restart that row differs.
    const QString saved = bench.flow->run().savedParameters();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray content = file.readAll();
    file.close();
    ASSERT_TRUE(content.contains(", 5: 300,"));
    content.replace(", 5: 300,", ", 5: 250,");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();

    ASSERT_TRUE(bench.waitEnded());
    FirmwareUpdateDialog *dialog = bench.flow->dialog();
    ASSERT_EQ(bench.flow->run().progress().step, FirmwareStep::Succeeded) << dialog->outcomeText().toStdString();
    ASSERT_FALSE(stepsWhileVerifying.isEmpty());
    EXPECT_TRUE(stepsWhileVerifying.last().contains(QStringLiteral("✓ Writing\n▶ Verifying\n· Restarting")))
        << stepsWhileVerifying.last().toStdString();
    EXPECT_TRUE(stepsWhileVerifying.last().contains(QStringLiteral("/ 20480 B"))) << stepsWhileVerifying.last().toStdString();

    ASSERT_TRUE(waitUntil([&] {
        return !dialog->differenceRows().isEmpty() && !dialog->versionText().startsWith(QStringLiteral("Reading"));
    }, 30000)) << dialog->parametersText().toStdString() << dialog->versionText().toStdString();
    EXPECT_EQ(dialog->versionText(),
              QStringLiteral("The board still reports firmware SIM-1.0 — the old firmware may still be running"));
    EXPECT_TRUE(dialog->parametersText().startsWith(QStringLiteral("1 parameters differ from before the update")))
        << dialog->parametersText().toStdString();
    EXPECT_EQ(dialog->differenceRows(), QStringList{parameterName(5) + QStringLiteral("|250|300")});
    ASSERT_FALSE(dialog->restoreButton()->isHidden());

    dialog->restoreButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->restoreText().startsWith(QStringLiteral("Restored")); }, 30000))
        << dialog->restoreText().toStdString();
    EXPECT_TRUE(dialog->differenceRows().isEmpty());
    EXPECT_TRUE(dialog->restoreButton()->isHidden());
    EXPECT_TRUE(dialog->parametersText().startsWith(QStringLiteral("The parameters are as before the update")));
    EXPECT_EQ(*bench.harness.motor->retrievedParameters().get(5), Number::integer(250));
}

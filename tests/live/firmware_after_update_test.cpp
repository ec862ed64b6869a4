// The parameters file written before a firmware update and what the window does with it after
// the restart, with the real Motor against the simulator on a bridge of its own: the file holds
// the motor's last complete read (never unsent edits), is never overwritten, and its absence
// stops the update before anything is sent; after the restart the motor is compared with it and
// a restore writes the saved values back and reads them again.
#include "motor/motor_harness.h"
#include "support/hex_image.h"
#include "support/wait.h"

#include "live/firmware_after_update.h"
#include "live/firmware_update_run.h"
#include "motor/parameter_safeguard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace rv;
using rv::test::MotorHarness;
using rv::test::waitUntil;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QDateTime kNoon(QDate(2026, 12, 17), QTime(11, 30, 5));

} // namespace

TEST(ParametersBeforeUpdate, theFileHoldsTheLastCompleteReadInANewFileOfItsOwn)
{
    MotorHarness harness(false);
    const QString documents = harness.platform.documents;
    // No link yet: the set is defaults and preferences, not this motor's.
    EXPECT_EQ(saveMotorParametersBeforeUpdate(*harness.motor, documents, kNoon).problem,
              SavedParameters::Problem::NotRead);

    test::SimProcess sim;
    ASSERT_TRUE(sim.start(harness.simArguments()));
    ASSERT_TRUE(harness.waitPolling());
    const ParameterSet read = harness.motor->retrievedParameters();
    // An edit typed but never sent is not the motor's setting.
    *harness.motor->parameters().get(5) = Number::integer(999);

    const SavedParameters first = saveMotorParametersBeforeUpdate(*harness.motor, documents, kNoon);
    ASSERT_TRUE(first.ok()) << first.text().toStdString();
    EXPECT_EQ(first.path, documents + QStringLiteral("/Rotavisor/params/before-update-20261217-113005.json"));
    const QByteArray content = readAll(first.path);
    EXPECT_EQ(content, exportText(read).toUtf8());
    EXPECT_TRUE(content.contains(", 5: 300,")) << content.constData();
    QString error;
    const auto back = readParameterFile(first.path, &error);
    ASSERT_TRUE(back.has_value()) << error.toStdString();
    EXPECT_TRUE(compareWithFile(read, *back, false).differences.empty());

    // The same second again: a file of its own, the first one untouched.
    *harness.motor->parameters().get(5) = Number::integer(300);
    const SavedParameters second = saveMotorParametersBeforeUpdate(*harness.motor, documents, kNoon);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.path, documents + QStringLiteral("/Rotavisor/params/before-update-20261217-113005-2.json"));
    EXPECT_EQ(readAll(first.path), content);

    // A folder that cannot be made: no file, and a reason.
    QTemporaryDir blocked;
    QDir(blocked.path()).mkpath(QStringLiteral("Rotavisor"));
    QFile plug(blocked.filePath(QStringLiteral("Rotavisor/params")));
    ASSERT_TRUE(plug.open(QIODevice::WriteOnly));
    plug.close();
    const SavedParameters refused = saveMotorParametersBeforeUpdate(*harness.motor, blocked.path(), kNoon);
    EXPECT_EQ(refused.problem, SavedParameters::Problem::NoFolder);
    EXPECT_TRUE(refused.text().startsWith(QStringLiteral("cannot create the folder "))) << refused.text().toStdString();
}

TEST(ParametersAfterUpdate, differingValuesAreShownAndRestoredFromTheSavedFile)
{
    MotorHarness harness(false);
    test::SimProcess sim;
    ASSERT_TRUE(sim.start(harness.simArguments()));
    ASSERT_TRUE(harness.waitPolling());

    // What the motor held "before": two values the motor does not hold now, one integer and one
    // real, and an id this link does not carry, which is left alone.
    ParameterSet before = harness.motor->retrievedParameters();
    *before.get(5) = Number::integer(250);
    *before.get(130) = Number::real(4.5);
    *before.get(257) = Number::real(1.0);
    const SavedParameters saved = saveParametersBeforeUpdate(before, harness.platform.documents, kNoon);
    ASSERT_TRUE(saved.ok());

    FirmwareAfterUpdate after(*harness.motor, QStringLiteral("SIM-0.9"), saved.path);
    EXPECT_EQ(after.parameters(), FirmwareAfterUpdate::Parameters::Waiting);
    harness.motor->retrieveManufacture();
    harness.motor->retrieveParameters();
    ASSERT_TRUE(waitUntil([&] {
        return after.parameters() != FirmwareAfterUpdate::Parameters::Waiting
               && after.version() != FirmwareAfterUpdate::Version::Waiting;
    }));
    EXPECT_EQ(firmware_text::versionLine(after, UiContext(false)), QStringLiteral("Firmware: SIM-0.9 → SIM-1.0"));
    ASSERT_EQ(after.parameters(), FirmwareAfterUpdate::Parameters::Differ);
    ASSERT_EQ(after.differences().size(), 2u);
    EXPECT_EQ(after.differences()[0].id, 5);
    EXPECT_EQ(after.differences()[0].fileValue.toText(), QStringLiteral("250"));
    EXPECT_EQ(after.differences()[0].motorValue.toText(), QStringLiteral("300"));
    EXPECT_EQ(after.differences()[1].id, 130);
    EXPECT_EQ(firmware_text::parametersLine(after, UiContext(false)),
              QStringLiteral("2 parameters differ from before the update (the values before are in "
                             "before-update-20261217-113005.json):"));

    ASSERT_TRUE(after.restore());
    EXPECT_FALSE(after.restore()); // one at a time
    ASSERT_TRUE(waitUntil([&] { return !after.restoring(); }, 30000));
    EXPECT_EQ(after.restoreRun().stage(), ParameterRestore::Stage::Done);
    EXPECT_EQ(after.restoreRun().writeStatus(), 0);
    EXPECT_TRUE(after.restoreRun().refused().empty());
    EXPECT_EQ(after.parameters(), FirmwareAfterUpdate::Parameters::Same);
    EXPECT_EQ(firmware_text::restoreLine(after, UiContext(false)),
              QStringLiteral("Restored: the motor holds the values from before the update"));
    // The motor's own read says so, and the accepted values are kept for the next start.
    EXPECT_EQ(*harness.motor->retrievedParameters().get(5), Number::integer(250));
    EXPECT_TRUE(sameParameterValue(*harness.motor->retrievedParameters().get(130), Number::real(4.5)));
    EXPECT_EQ(harness.prefs.getRawText(preferenceKey(5)), QStringLiteral("250"));
}

TEST(FirmwareUpdateRunAfterRestart, savesFirstVerifiesAndReportsTheVersionTheBoardStillHas)
{
    QTemporaryDir dir;
    QString hex;
    ASSERT_EQ(test::makeHexImage(dir.path(), 12000, &hex).size(), 12000);
    const QString flash = dir.filePath(QStringLiteral("flash.bin"));
    MotorHarness harness(false);
    test::SimProcess sim;
    ASSERT_TRUE(sim.start(harness.simArguments({QStringLiteral("--flash-file"), flash})));
    ASSERT_TRUE(harness.waitPolling());
    ASSERT_TRUE(waitUntil([&] { return harness.motor->identificationReadOnThisLink(); }));

    const QByteArray flashBefore = test::flashAt(flash, test::kFlashStart, 1 << 21);
    FirmwareUpdateRun run(*harness.motor);
    std::vector<FirmwareProgress> seen;
    QObject::connect(&run, &FirmwareUpdateRun::changed, [&] { seen.push_back(run.progress()); });

    // Where the file cannot be written, nothing starts and nothing reaches the board.
    QTemporaryDir blocked;
    QFile plug(blocked.filePath(QStringLiteral("Rotavisor")));
    ASSERT_TRUE(plug.open(QIODevice::WriteOnly));
    plug.close();
    FirmwareStartRequest request{hex, false, true, blocked.path(), kNoon};
    const QString why = run.start(request, UiContext(false));
    EXPECT_TRUE(why.startsWith(QStringLiteral("The parameters could not be saved, so the update did not start: ")))
        << why.toStdString();
    EXPECT_FALSE(run.running());
    EXPECT_FALSE(harness.motor->updatingFirmware());
    EXPECT_TRUE(harness.settle()); // the board still runs its application
    EXPECT_EQ(test::flashAt(flash, test::kFlashStart, 1 << 21), flashBefore);
    EXPECT_TRUE(seen.empty());

    request.documents = harness.platform.documents;
    ASSERT_TRUE(run.start(request, UiContext(false)).isEmpty());
    EXPECT_TRUE(QFile::exists(run.savedParameters()));
    ASSERT_TRUE(waitUntil([&] { return run.ended(); }, 120000));
    ASSERT_EQ(run.progress().step, FirmwareStep::Succeeded) << run.progress().message.toStdString();
    // The read-back ran as a step of its own, with its progress.
    double verified = 0;
    for (const FirmwareProgress &p : seen)
        if (p.step == FirmwareStep::Verifying)
            verified = std::max(verified, p.percent);
    EXPECT_EQ(verified, 100.0);

    ASSERT_NE(run.after(), nullptr);
    FirmwareAfterUpdate &after = *run.after();
    ASSERT_TRUE(waitUntil([&] {
        return after.version() != FirmwareAfterUpdate::Version::Waiting
               && after.parameters() != FirmwareAfterUpdate::Parameters::Waiting;
    }, 30000));
    // The simulator keeps its firmware text across the update: the old one may still run.
    EXPECT_EQ(after.version(), FirmwareAfterUpdate::Version::Same);
    EXPECT_TRUE(firmware_text::versionWarns(after));
    EXPECT_EQ(firmware_text::versionLine(after, UiContext(false)),
              QStringLiteral("The board still reports firmware SIM-1.0 — the old firmware may still be running"));
    EXPECT_EQ(after.parameters(), FirmwareAfterUpdate::Parameters::Same);
    EXPECT_TRUE(harness.motor->ready());
}

// rotavisor-cli flash keeps the motor's parameters in a file of their own before it touches the
// board, and compares the motor with that file (and the firmware version with the one before)
// once the board runs again.
#include "e2e/cli_process.h"
#include "e2e/sim_process.h"
#include "support/hex_image.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using rv::test::runCli;
using rv::test::SimProcess;

TEST(CliFlashParameters, theParametersAreSavedBeforeTheUpdateAndComparedAfterIt)
{
    QTemporaryDir dir;
    QString hex;
    ASSERT_EQ(rv::test::makeHexImage(dir.path(), 8000, &hex).size(), 8000);
    SimProcess sim;
    // A board whose new firmware reports its own version once restarted.
    ASSERT_TRUE(sim.start({QStringLiteral("--flash-file"), dir.filePath(QStringLiteral("flash.bin")),
                           QStringLiteral("--firmware-after-update"), QStringLiteral("SIM-1.1")}));

    const QDir params(qEnvironmentVariable("ROTAVISOR_DOCUMENTS_DIR") + QStringLiteral("/Rotavisor/params"));
    const QStringList before = params.entryList(QDir::Files);
    const auto r = runCli({QStringLiteral("flash"), QStringLiteral("--restore-params"), hex}, 120000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();

    QStringList added = params.entryList(QDir::Files);
    for (const QString &name : before)
        added.removeAll(name);
    // The file and its snapshot sidecar.
    ASSERT_EQ(added.size(), 2) << r.err.toStdString();
    added.sort();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^before-update-\\d{8}-\\d{6}\\.json$")).match(added[0]).hasMatch())
        << added[0].toStdString();
    EXPECT_EQ(added[1], QString(added[0]).replace(QStringLiteral(".json"), QStringLiteral(".meta.json")));
    const QString path = params.filePath(added[0]);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The export format, with the simulator's values as read on this link.
    EXPECT_TRUE(file.readAll().startsWith("{0: 21, 1: 5, 2: 4500, "));

    EXPECT_TRUE(r.err.contains(QStringLiteral("parameters saved to ") + path)) << r.err.toStdString();
    // Saved before anything went to the board.
    EXPECT_LT(r.err.indexOf(QStringLiteral("parameters saved to ")), r.err.indexOf(QStringLiteral("Connecting to the board")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("Firmware: SIM-1.0 → SIM-1.1"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("parameters: no differences from ") + path)) << r.out.toStdString();
}

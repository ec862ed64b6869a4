// rotavisor-cli flash keeps the motor's parameters in a file of their own before it touches the
// board, and compares the motor with that file once the board runs again.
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
    ASSERT_TRUE(sim.start({QStringLiteral("--flash-file"), dir.filePath(QStringLiteral("flash.bin"))}));

    const QDir params(qEnvironmentVariable("ROTAVISOR_DOCUMENTS_DIR") + QStringLiteral("/Rotavisor/params"));
    const QStringList before = params.entryList(QDir::Files);
    const auto r = runCli({QStringLiteral("flash"), QStringLiteral("--restore-params"), hex}, 120000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();

    QStringList added = params.entryList(QDir::Files);
    for (const QString &name : before)
        added.removeAll(name);
    ASSERT_EQ(added.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^before-update-\\d{8}-\\d{6}\\.json$")).match(added[0]).hasMatch())
        << added[0].toStdString();
    const QString path = params.filePath(added[0]);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The export format, with the simulator's values as read on this link.
    EXPECT_TRUE(file.readAll().startsWith("{0: 21, 1: 5, 2: 4500, "));

    EXPECT_TRUE(r.err.contains(QStringLiteral("parameters saved to ") + path)) << r.err.toStdString();
    // Saved before anything went to the board.
    EXPECT_LT(r.err.indexOf(QStringLiteral("parameters saved to ")), r.err.indexOf(QStringLiteral("Connecting to the board")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("The board still reports firmware SIM-1.0 — the old firmware may still be running")))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("parameters: no differences from ") + path)) << r.out.toStdString();
}

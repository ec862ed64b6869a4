// `rotavisor --open compare` against the simulator: the window opens the compare view from the
// parameters page once the motor is there, as the screenshots of the documentation need.
#include "e2e/sim_process.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

TEST(CompareOpen, openCompareShowsTheViewAgainstTheExportedFile)
{
    rv::test::SimProcess sim; // on the shared bridge address the program uses by default
    ASSERT_TRUE(sim.start({}));
    QTemporaryDir config;
    QTemporaryDir documents;
    ASSERT_TRUE(QDir().mkpath(documents.filePath(QStringLiteral("Rotavisor"))));
    const QString exported = documents.filePath(QStringLiteral("Rotavisor/parameters.json"));
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{0: 21, 1: 7}");
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ROTAVISOR_LOG_STDERR"), QStringLiteral("1"));
    env.insert(QStringLiteral("ROTAVISOR_CONFIG_DIR"), config.path());
    env.insert(QStringLiteral("ROTAVISOR_DOCUMENTS_DIR"), documents.path());
    const QString shot = config.filePath(QStringLiteral("compare.png"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(RV_APP_PATH), {"--open", "compare", "--screenshot", shot, "--quit-after", "30000"});
    ASSERT_TRUE(app.waitForFinished(60000));
    const QString err = QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(app.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Compare view: comparing with ") + exported)) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("--open compare: not opened"))) << err.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
}

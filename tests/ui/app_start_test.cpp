// Runs the real application, offscreen, the way CI and the demos do.
#include "e2e/sim_process.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <utility>

#include <signal.h>

namespace {

TEST(AppStart, picksTheLanguageFromTheEnvironmentAndSavesAScreenshot)
{
    const struct
    {
        const char *lang;
        const char *locale;
        const char *started; // the first log lines, in the window's language
        const char *localeLine;
    } cases[] = {
        {"zh_CN.UTF-8", "zh-CN", "旋镜已启动", "界面语言: "},
        {"zh_TW.UTF-8", "zh-CN", "旋镜已启动", "界面语言: "},
        {"en_US.UTF-8", "en-US", "Rotavisor started", "UI locale: "},
        {"fr_FR.UTF-8", "en-US", "Rotavisor started", "UI locale: "},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lang);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ROTAVISOR_LOG_STDERR"), QStringLiteral("1"));

        const QString shot = dir.filePath(QString::fromLatin1(c.lang) + QStringLiteral(".png"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(RV_APP_PATH), {"--screenshot", shot, "--quit-after", "500"});
        ASSERT_TRUE(app.waitForFinished(60000));
        const QString out = QString::fromUtf8(app.readAllStandardOutput());
        const QString err = QString::fromUtf8(app.readAllStandardError());
        EXPECT_EQ(app.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("[I] TIME: "))) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.started))) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.localeLine) + QString::fromLatin1(c.locale))) << err.toStdString();
        EXPECT_EQ(out.trimmed(), shot);
        // The offscreen screen is 800 x 800: the window is as low as that, not the start size's 900.
        EXPECT_EQ(QImage(shot).size(), QSize(540, 800));
    }
}

// --help and --version are answered without a window system, as over ssh or in a packaging
// script where there is no display to connect to.
TEST(AppStart, helpAndVersionNeedNoDisplay)
{
    const struct
    {
        const char *option;
        const char *expected;
    } cases[] = {
        {"--help", "--screenshot <path>"},
        {"--version", "rotavisor "},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(RV_APP_PATH), {QString::fromLatin1(c.option)});
        ASSERT_TRUE(app.waitForFinished(60000));
        const QString out = QString::fromUtf8(app.readAllStandardOutput());
        const QString err = QString::fromUtf8(app.readAllStandardError());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(app.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(out.contains(QString::fromLatin1(c.expected))) << out.toStdString();
    }
}

// A termination request (a session ending, a service manager, kill) closes the window the way
// its close button does: the page goes away in order, with the link, and the program exits 0.
TEST(AppStart, terminationSignalsCloseTheWindowInOrder)
{
    rv::test::SimProcess sim; // on the shared bridge address the program uses by default
    ASSERT_TRUE(sim.start({}));
    for (const auto &[name, signal] : {std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGINT", SIGINT}}) {
        SCOPED_TRACE(name);
        QTemporaryDir config;
        QTemporaryDir documents;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ROTAVISOR_LOG_STDERR"), QStringLiteral("1"));
        env.insert(QStringLiteral("ROTAVISOR_CONFIG_DIR"), config.path());
        env.insert(QStringLiteral("ROTAVISOR_DOCUMENTS_DIR"), documents.path());
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(RV_APP_PATH), QStringList{});
        ASSERT_TRUE(app.waitForStarted(60000));
        QString err;
        ASSERT_TRUE(rv::test::waitUntil(
            [&] {
                err += QString::fromUtf8(app.readAllStandardError());
                return err.contains(QStringLiteral("Motor parameters retrieved successfully"));
            },
            60000))
            << err.toStdString();
        ::kill(static_cast<pid_t>(app.processId()), signal);
        ASSERT_TRUE(app.waitForFinished(60000));
        err += QString::fromUtf8(app.readAllStandardError());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(app.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromLatin1(name) + QStringLiteral(" received: closing the window")))
            << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Motor link closed"))) << err.toStdString();
    }
}

} // namespace

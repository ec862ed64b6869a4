// Runs the real application, offscreen, the way CI and the demos do.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(AppStart, picksTheLanguageFromTheEnvironmentAndSavesAScreenshot)
{
    const struct
    {
        const char *lang;
        const char *locale;
    } cases[] = {
        {"zh_CN.UTF-8", "zh-CN"},
        {"zh_TW.UTF-8", "zh-CN"},
        {"en_US.UTF-8", "en-US"},
        {"fr_FR.UTF-8", "en-US"},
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
        EXPECT_TRUE(err.contains(QStringLiteral("Rotavisor started"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("UI locale: ") + QString::fromLatin1(c.locale))) << err.toStdString();
        EXPECT_EQ(out.trimmed(), shot);
        EXPECT_EQ(QImage(shot).size(), QSize(540, 900));
    }
}

} // namespace

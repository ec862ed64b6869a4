// rotavisor-cli flash as a script sees it: the exit code and, with --json, one JSON object per
// line ending with the outcome; and a board left mid-frame by an interrupted update, recovered by
// one run.
#include "e2e/cli_process.h"
#include "e2e/sim_process.h"
#include "support/hex_image.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

using rv::test::flashAt;
using rv::test::kImageBase;
using rv::test::makeHexImage;
using rv::test::runCli;
using rv::test::SimProcess;
using rv::test::waitUntil;

namespace {

// Every line of `out` as a JSON object; a line that is not one fails the test.
std::vector<QJsonObject> jsonLines(const QString &out)
{
    std::vector<QJsonObject> lines;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_TRUE(error.error == QJsonParseError::NoError && doc.isObject()) << line.toStdString();
        lines.push_back(doc.object());
    }
    return lines;
}

} // namespace

TEST(CliFlashOutcome, withJsonEveryLineIsAnObjectAndTheLastOneCarriesTheOutcome)
{
    struct Case
    {
        const char *name;
        QStringList simArgs;
        int exitCode;
        const char *outcome;
        const char *message; // the end line's, empty when there is none
    };
    // The board keeps to its bootloader when it refuses the restart command and Go alike.
    const Case cases[] = {
        {"restarted", {}, 0, "restarted", ""},
        {"written, not restarted", {QStringLiteral("--bootloader-fault"), QStringLiteral("nack:restart,nack:go")}, 6,
         "written-not-restarted", "image written but the board did not restart (power-cycle it)"},
        {"failed", {QStringLiteral("--bootloader-fault"), QStringLiteral("silence:sync")}, 4, "failed",
         "Failed to connect to the board"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QString hex;
        const QByteArray image = makeHexImage(dir.path(), 20000, &hex);
        ASSERT_FALSE(image.isEmpty());
        const QString flash = dir.filePath(QStringLiteral("flash.bin"));
        SimProcess sim;
        ASSERT_TRUE(sim.start(QStringList{QStringLiteral("--flash-file"), flash} + c.simArgs));

        const auto r = runCli({QStringLiteral("--json"), QStringLiteral("flash"), hex}, 120000);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        const std::vector<QJsonObject> lines = jsonLines(r.out);
        ASSERT_FALSE(lines.empty());
        const QJsonObject &end = lines.back();
        EXPECT_EQ(end.value(QStringLiteral("event")).toString(), QStringLiteral("end"));
        EXPECT_EQ(end.value(QStringLiteral("outcome")).toString(), QLatin1String(c.outcome));
        EXPECT_EQ(end.value(QStringLiteral("exit_code")).toInt(-1), c.exitCode);
        EXPECT_EQ(end.value(QStringLiteral("message")).toString(), QLatin1String(c.message));
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(lines[i].value(QStringLiteral("event")).toString(), QStringLiteral("progress"));
        if (c.exitCode != 4) {
            // The writing step is reported up to its end, with the byte counts.
            const auto written = std::find_if(lines.begin(), lines.end(), [&](const QJsonObject &o) {
                return o.value(QStringLiteral("step")).toString() == QLatin1String("writing")
                       && o.value(QStringLiteral("percent")).toDouble() == 100.0;
            });
            ASSERT_NE(written, lines.end()) << r.out.toStdString();
            EXPECT_EQ(written->value(QStringLiteral("bytes_done")).toInteger(), image.size());
            EXPECT_EQ(written->value(QStringLiteral("bytes_total")).toInteger(), image.size());
            EXPECT_EQ(flashAt(flash, kImageBase, image.size()), image);
        }
    }
}

TEST(CliFlashOutcome, aBoardLeftWaitingForADataFrameIsRecoveredByOneRun)
{
    QTemporaryDir dir;
    QString hex;
    const QByteArray image = makeHexImage(dir.path(), 5000, &hex);
    ASSERT_FALSE(image.isEmpty());
    const QString flash = dir.filePath(QStringLiteral("flash.bin"));
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--flash-file"), flash, QStringLiteral("--bootloader")}));

    // What an update killed after its first block's address leaves behind: synchronised, Write
    // Memory acknowledged, the address acknowledged, the data frame not sent.
    QUdpSocket host;
    ASSERT_TRUE(host.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const QByteArray address("\x08\x00\x40\x00\x48", 5);
    for (const QByteArray &request : {QByteArray("\x7F"), QByteArray("\x31\xCE"), address}) {
        host.writeDatagram(request, QHostAddress(QStringLiteral("127.0.0.2")), 4001);
        ASSERT_TRUE(waitUntil([&] { return host.hasPendingDatagrams(); }));
        EXPECT_EQ(host.receiveDatagram().data(), QByteArray("\x79"));
    }

    const auto r = runCli({QStringLiteral("--timeout"), QStringLiteral("2"), QStringLiteral("flash"), hex}, 120000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("trying the bootloader directly"))) << r.err.toStdString();
    EXPECT_EQ(flashAt(flash, kImageBase, image.size()), image);
}

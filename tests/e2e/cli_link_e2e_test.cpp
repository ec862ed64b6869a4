// rotavisor-cli link against the real simulator: what a script sees on stdout and in the exit code.
#include "e2e/cli_process.h"
#include "e2e/sim_process.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

using rv::test::runCli;
using rv::test::SimProcess;

TEST(CliLink, reportsTheLinkItFoundOrExitsWithNoLink)
{
    {
        // No simulator is running yet: a 1-second link attempt exits 3 and writes nothing to
        // stdout, so a script can rely on the exit code alone.
        const auto r = runCli({QStringLiteral("link"), QStringLiteral("--timeout"), QStringLiteral("1")});
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    SimProcess sim;
    ASSERT_TRUE(sim.start({}));
    // Without --port the CLI finds the default simulator on its own and reports the bridge in
    // plain text, ending in one newline.
    const auto bridge = runCli({QStringLiteral("link")});
    EXPECT_EQ(bridge.exitCode, 0) << bridge.err.toStdString();
    EXPECT_EQ(bridge.out, QStringLiteral("connected via bridge\n"));

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("tty"));
    SimProcess board;
    // A second simulator with its network side off, reachable only on the pseudo-terminal. --port
    // selects it, and --json gives exactly one object naming the event and the link kind.
    ASSERT_TRUE(board.start({QStringLiteral("--no-udp"), QStringLiteral("--pty"), QStringLiteral("--pty-link"), link}));
    const auto serial = runCli({QStringLiteral("--port"), link, QStringLiteral("link"), QStringLiteral("--json")});
    EXPECT_EQ(serial.exitCode, 0) << serial.err.toStdString();
    EXPECT_EQ(serial.out, QStringLiteral("{\"event\":\"connected\",\"link\":\"serial\"}\n"));
}

TEST(CliLink, usageErrorsExitWithTwo)
{
    // A missing command, an unknown command, a non-numeric timeout and an unknown option each exit
    // 2, with usage text on stderr.
    for (const QStringList &args : {QStringList{}, QStringList{QStringLiteral("frobnicate")},
                                    QStringList{QStringLiteral("link"), QStringLiteral("--timeout"), QStringLiteral("soon")},
                                    QStringList{QStringLiteral("link"), QStringLiteral("--bogus")}}) {
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage:")));
    }
}

TEST(CliLink, watchReportsLossAndReturnOfASilentMotor)
{
    SimProcess sim;
    // The silence the simulator is given and the 16 passed to --watch are set so that the run sees
    // exactly three events: connected, lost, connected again.
    ASSERT_TRUE(sim.start({QStringLiteral("--silent-after"), QStringLiteral("4"), QStringLiteral("--silent-for"),
                           QStringLiteral("6")}));
    const auto r = runCli({QStringLiteral("link"), QStringLiteral("--watch"), QStringLiteral("16")});
    EXPECT_EQ(r.exitCode, 0);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    // Each line is a timestamp with milliseconds (date, "T", time, three fractional digits), a
    // space, then the event text captured in group 1.
    const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} (.*)$"));
    QStringList events;
    for (const QString &l : lines) {
        const auto m = line.match(l);
        ASSERT_TRUE(m.hasMatch()) << l.toStdString();
        events << m.captured(1);
    }
    EXPECT_EQ(events, (QStringList{QStringLiteral("connected via bridge"), QStringLiteral("lost"),
                                   QStringLiteral("connected via bridge")}));
}

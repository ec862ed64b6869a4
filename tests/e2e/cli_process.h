#pragma once

// Runs rotavisor-cli as a user would, with the test's private preferences and documents.
#include <QProcess>
#include <QStringList>

namespace rv::test {

struct CliResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

inline CliResult runCli(const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess cli;
    cli.start(QStringLiteral(RV_BINARY_DIR "/src/cli/rotavisor-cli"), arguments);
    CliResult r;
    if (!cli.waitForFinished(timeoutMs)) {
        cli.kill();
        cli.waitForFinished();
        return r;
    }
    r.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    r.out = QString::fromUtf8(cli.readAllStandardOutput());
    r.err = QString::fromUtf8(cli.readAllStandardError());
    return r;
}

} // namespace rv::test

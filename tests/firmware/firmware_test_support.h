#pragma once

// Helpers for the firmware tests: byte lists, random binaries, files, tools run with argument
// lists (objcopy, srec_cat, stm32flash) and a log recorder.
#include "support/bytes.h"
#include "support/log_capture.h"
#include "logging/debuglogger.h"
#include "support/wait.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <initializer_list>

namespace rv::test {

inline QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = static_cast<char>(random.bounded(256));
    return out;
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool ok() const { return exitCode == 0; }
};

// Runs a tool with an argument list (never a shell line) and waits for it. Tools that talk to
// our own pseudo-terminal must use runToolAsync instead: this one does not serve the event loop.
inline ToolRun runTool(const QString &program, const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(timeoutMs) || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = "did not finish";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Runs a tool while the event loop keeps serving (our pseudo-terminal peer lives on it).
inline ToolRun runToolAsync(const QString &program, const QStringList &arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    const bool finished = waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished();
        run.err = "did not finish";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// `binary` as an Intel HEX file at `address`, written by objcopy.
inline bool makeHexWithObjcopy(const QDir &dir, const QString &name, const QByteArray &binary, quint32 address,
                               QString *hexPath)
{
    const QString bin = dir.filePath(name + QStringLiteral(".bin"));
    *hexPath = dir.filePath(name + QStringLiteral(".hex"));
    if (!writeFile(bin, binary))
        return false;
    return runTool(QStringLiteral("objcopy"),
                   {QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O"), QStringLiteral("ihex"),
                    QStringLiteral("--change-addresses"), QStringLiteral("0x%1").arg(address, 8, 16, QLatin1Char('0')),
                    bin, *hexPath})
        .ok();
}

} // namespace rv::test

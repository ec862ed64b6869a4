#pragma once

// Runs the real rotavisor-motor-sim as a child process for whole-program tests.
#include "support/wait.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace rv::test {

class SimProcess
{
public:
    static QString binary() { return QStringLiteral(RV_BINARY_DIR "/sim/rotavisor-motor-sim"); }

    // Starts the simulator and waits until it reports where it listens ("udp: …", "pty: …").
    bool start(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(binary(), arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        const bool wantsPty = arguments.contains(QStringLiteral("--pty"));
        const bool wantsUdp = !arguments.contains(QStringLiteral("--no-udp"));
        return waitUntil([&] {
            m_out += m_process.readAllStandardOutput();
            return (!wantsUdp || m_out.contains("udp: ")) && (!wantsPty || m_out.contains("pty: "));
        });
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Ends the simulator at once, as a power cut or a crash would, and waits until it is gone.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    ~SimProcess() { stop(); }

    QByteArray output() const { return m_out; }

private:
    QProcess m_process;
    QByteArray m_out;
};

} // namespace rv::test

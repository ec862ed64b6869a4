#pragma once

// A Motor wired the way the window wires it, with recorders in place of the toasts and the
// share sheet, and the simulator started as a child process.
#include "e2e/sim_process.h"
#include "motor/motor_test_support.h"

#include "common/clock.h"
#include "common/platform_services.h"
#include "common/preferences.h"
#include "logging/debuglogger.h"
#include "motor/motor.h"
#include "motor/motor_ui.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_port_driver.h"
#include "transport/socket_transport.h"

#include <QHostAddress>
#include <QProcess>
#include <QUdpSocket>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace rv {

// Failure messages show values as the program prints them, not as bytes.
inline void PrintTo(const Number &value, std::ostream *os)
{
    *os << (value.isInteger() ? "integer " : "real ") << value.toText().toStdString();
}

} // namespace rv

namespace rv::test {

class MotorHarness
{
public:
    struct RuntimeCall
    {
        bool connected;
        double state;
    };

    // The bridge this harness's Motor talks to. Not the default 127.0.0.2:4001: other test
    // programs (and other people's test runs on the same machine) run their simulators there,
    // and a Motor must never meet a board that is not its test's.
    static inline const QHostAddress kBridgeAddress = QHostAddress(QStringLiteral("127.0.0.81"));

    // `seed` may write preferences before the Motor loads them; `serialDriver` replaces the
    // system's serial ports.
    explicit MotorHarness(bool chinese, const std::function<void(Preferences &)> &seed = {},
                          std::unique_ptr<SerialPortDriver> serialDriver = nullptr)
        : m_chinese(chinese), m_bridgePort(freeBridgePort())
    {
        platform.documents = dir.filePath(QStringLiteral("documents"));
        prefs.setString(SocketTransport::kBridgeAddressKey, kBridgeAddress.toString());
        if (seed)
            seed(prefs);
        motor = std::make_unique<Motor>(
            MotorEnvironment{DwLocalizations(chinese), prefs, Clock::system(), platform, &ui},
            serialDriver ? std::move(serialDriver) : createSystemSerialPortDriver());
        // Before the socket's first bind, which is queued: a port of its own, not 4001.
        motor->mcp().socketTransport().setLocalEndpoint(QHostAddress(QHostAddress::LocalHost), 0);
        motor->mcp().socketTransport().setBridgePort(m_bridgePort);
        motor->setCallbacks([this] { events << QStringLiteral("connected"); },
                            [this] { events << QStringLiteral("parameters"); },
                            [this] {
                                events << QStringLiteral("runtime");
                                const auto state = motor->getRuntimeReg(72);
                                runtimeCalls.push_back({motor->isConnected(), state ? state->toDouble() : -1});
                            },
                            [this](const DataLogSamples &samples) { packets.push_back(samples); });
    }

    // The simulator's command line for this harness's bridge, followed by `extra`.
    QStringList simArguments(const QStringList &extra = {}) const
    {
        return QStringList{QStringLiteral("--bind"),
                           kBridgeAddress.toString() + QLatin1Char(':') + QString::number(m_bridgePort)}
               + extra;
    }

    // The text the user sees for a Chinese key in this harness's language.
    QString tr(const QString &zh) const { return DwLocalizations(m_chinese).toLocal(zh); }

    int count(const QString &event) const { return static_cast<int>(events.count(event)); }

    // Connected, parameters read and the runtime polling under way.
    bool waitPolling(int timeoutMs = 20000)
    {
        return waitUntil([&] { return motor->ready() && count(QStringLiteral("runtime")) >= 2; }, timeoutMs);
    }

    // Waits for two more runtime reads to be answered. The board answers in order, so every
    // request sent before them has been answered too and the next step starts from a quiet link.
    bool settle()
    {
        const int runtime = count(QStringLiteral("runtime"));
        return waitUntil([&] { return count(QStringLiteral("runtime")) >= runtime + 2; });
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    RecordingMotorUi ui;
    RecordingPlatformServices platform;
    QStringList events;
    std::vector<RuntimeCall> runtimeCalls;
    std::vector<DataLogSamples> packets; // copies: the Motor reuses its list
    std::unique_ptr<Motor> motor;

private:
    static quint16 freeBridgePort()
    {
        QUdpSocket probe;
        probe.bind(kBridgeAddress, 0);
        return probe.localPort();
    }

    bool m_chinese;
    quint16 m_bridgePort;
};

// The simulator with --trace: every packet it receives and sends, in hex, on its stderr
// ("udp in 49 00 ..."), so a test can look for the bytes a command put on the wire.
class TracedSim
{
public:
    bool start(QStringList arguments = {})
    {
        arguments << QStringLiteral("--trace");
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(SimProcess::binary(), arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        return waitUntil([&] {
            m_out += m_process.readAllStandardOutput();
            return m_out.contains("udp: ");
        });
    }

    // Whether the board received a packet containing `hexBytes` ("a9 01 06 00").
    bool received(const QByteArray &hexBytes)
    {
        // Keep only what the board received: its own data-log stream would make the trace long.
        m_partial += m_process.readAllStandardError();
        const qsizetype end = m_partial.lastIndexOf('\n');
        if (end >= 0) {
            for (const QByteArray &line : m_partial.left(end).split('\n'))
                if (line.contains(" in "))
                    m_received << line;
            m_partial.remove(0, end + 1);
        }
        for (const QByteArray &line : m_received)
            if (line.contains(hexBytes))
                return true;
        return false;
    }

    ~TracedSim()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_partial;
    QList<QByteArray> m_received;
};

// Debug lines kept and not trimmed to the short list while a test looks for them.
class DebugLogLevel
{
public:
    explicit DebugLogLevel(LogLevel level) : m_previous(DebugLogger::logLevel())
    {
        DebugLogger::resetLevel(level);
        DebugLogger::setFollow(false);
        freshLog();
    }
    ~DebugLogLevel()
    {
        DebugLogger::resetLevel(m_previous);
        DebugLogger::setFollow(true);
    }

private:
    LogLevel m_previous;
};

} // namespace rv::test

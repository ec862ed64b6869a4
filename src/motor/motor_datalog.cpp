// The data log: telling the motor which signals to stream, and turning its packets into samples.
#include "motor/motor_datalog.h"

#include "common/clock.h"
#include "logging/debuglogger.h"
#include "motor/motor.h"
#include "motor/motor_state.h"
#include "protocol/mcp_requests.h"
#include "protocol/motor_control_protocol.h"
#include "protocol/protocol_text.h"

#include <algorithm>

namespace rv {

QByteArray MotorDataLog::prepare(const QList<int> &ids)
{
    DataLogConfigBlock config = buildConfigBlock(ids, m_mark, m_rate16, m_rate32);
    m_ids16Bytes = config.ids16Bytes;
    m_ids32Bytes = config.ids32Bytes;
    if (config.block.isEmpty())
        return {};
    m_config = ids;
    ++m_mark;
    return config.block;
}

QString MotorDataLog::decode(QByteArrayView payload, const DataLogTransform &transform)
{
    return decodeDataLogPacketInto(m_config, payload, transform, m_samples);
}

// ---------------------------------------------------------------------------------------------
// Watching the stream

void DataLogWatch::reset()
{
    // The time of the last refresh stays: a new link must not open a way around the interval.
    m_mark.reset();
    m_marksEchoed = false;
    m_foreignSinceOwn = false;
    m_lastOwnMs = 0;
    m_running.reset();
    m_stateSinceMs = 0;
    m_streamsWhenStopped = false;
}

void DataLogWatch::configured(int mark, std::int64_t nowMs)
{
    m_mark = mark & 0xFF;
    m_lastOwnMs = nowMs;
    m_foreignSinceOwn = false;
}

bool DataLogWatch::ownPacket(quint16 trailer) const
{
    return m_mark && (trailer >> 8) == 0 && (trailer & 0xFF) == *m_mark;
}

void DataLogWatch::packet(quint16 trailer, std::int64_t nowMs)
{
    if (!m_mark)
        return;
    if (ownPacket(trailer)) {
        m_marksEchoed = true;
        m_foreignSinceOwn = false;
    } else if (m_marksEchoed) {
        m_foreignSinceOwn = true;
        return;
    }
    // (A motor whose trailer says nothing about the configuration: every packet counts as ours.)
    m_lastOwnMs = nowMs;
    // Not the tail of a run: this motor streams while stopped, so its silence then means the same.
    if (m_running == false && nowMs - m_stateSinceMs >= kSilenceMs)
        m_streamsWhenStopped = true;
}

std::optional<DataLogWatch::Reason> DataLogWatch::check(bool running, std::int64_t nowMs)
{
    if (m_running != running) {
        m_running = running;
        m_stateSinceMs = nowMs;
    }
    if (!m_mark || (!running && !m_streamsWhenStopped))
        return std::nullopt;
    if (m_lastRefreshMs && nowMs - *m_lastRefreshMs < kMinRefreshIntervalMs)
        return std::nullopt;
    // A motor that streams only while it runs gets its 2 s from the start of the run.
    if (nowMs - std::max(m_lastOwnMs, m_stateSinceMs) < kSilenceMs)
        return std::nullopt;
    m_lastRefreshMs = nowMs;
    if (m_foreignSinceOwn)
        return Reason::ForeignStream;
    return running ? Reason::Silent : Reason::SilentStopped;
}

QString DataLogWatch::reasonText(Reason reason)
{
    switch (reason) {
    case Reason::ForeignStream:
        return QStringLiteral("the data log carries a configuration this window did not send");
    case Reason::SilentStopped:
        return QStringLiteral("no data-log packet for 2 s from a motor that streams while stopped");
    case Reason::Silent:
        break;
    }
    return QStringLiteral("no data-log packet for 2 s while the motor runs");
}

// ---------------------------------------------------------------------------------------------
// Motor side

void Motor::checkDataLogFlow()
{
    // Ten runtime reads a second: without an answer for a second, the motor is not answering at
    // all, and the link's supervision (not the data log) decides what that means.
    static constexpr std::int64_t kRuntimeQuietMs = 1000;
    if (m_clock.nowMs() - m_lastRuntimeReplyMs > kRuntimeQuietMs)
        return;
    const std::optional<Number> state = getRuntimeReg(reg::State);
    const bool running = state && state->toDouble() == motor_state::Running;
    const std::optional<DataLogWatch::Reason> reason = m_dataLogWatch.check(running, m_clock.nowMs());
    if (!reason)
        return;
    // The motor restarted or another host took the stream over while the link stayed up. The
    // status checker's next tick reads the parameters and sends the configuration again.
    DebugLogger::w(QStringLiteral("Data log lost: ") + DataLogWatch::reasonText(*reason)
                   + QStringLiteral("; reading the parameters and sending the data-log configuration again"));
    m_ready = false;
}

void Motor::configDataLog(const QList<int> &ids)
{
    const QString listText = mcp::intListText(ids);
    DebugLogger::d(QStringLiteral("configDataLog(dataLogCfg: ") + listText + QStringLiteral(", mark: ")
                   + QString::number(m_dataLog.mark()) + QLatin1Char(')'));
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    if (usbMode())
        return; // a USB driver has no data log
    const int mark = m_dataLog.mark(); // the block's last byte; prepare() moves it on
    const QByteArray block = m_dataLog.prepare(ids);
    if (block.isEmpty())
        return;

    const int hash = m_setResHash++ & 0xF;
    mcp::ElementMap elements;
    elements.insert(MotorDataLog::kConfigRegister, block);
    const QString call = QStringLiteral("configDataLog(dataLogCfg: ") + listText + QLatin1Char(')');
    m_mcp->cmdSetDataElements(elements, hash, [this, call, mark](const QByteArray &reply) {
        if (reply.isEmpty()) {
            // Not ready: the status checker sends the parameter read and this again.
            m_ready = false;
            _onError(motor_error::Timeout, local(QStringLiteral("配置电机超时, 请重启APP再试一次!")));
            DebugLogger::w(call + QStringLiteral(" timeout"));
            return;
        }
        const int code = static_cast<quint8>(reply.front());
        // Success leaves `ready` alone: only a successful parameter read sets it. Setting it here
        // would mark the motor ready after a parameter read that failed, and the page would never
        // hear of the parameters.
        if (code != 0) {
            m_ready = false;
            _onError(code, local(QStringLiteral("配置电机出错, 请重启APP再试一次!")));
        } else {
            m_dataLogWatch.configured(mark, m_clock.nowMs());
        }
        DebugLogger::i(call + QStringLiteral("=") + QString::number(code));
    });
}

void Motor::_onDataLogPacket(quint32 timestamp, quint16 trailer, const QByteArray &payload)
{
    m_dataLogWatch.packet(trailer, m_clock.nowMs());
    // Dozens of packets a second: build the line only when it is kept.
    if (logs(LogLevel::Debug))
        DebugLogger::d(QStringLiteral("onDataLog(timestamp: ") + QString::number(timestamp)
                       + QStringLiteral(", dataLogLen: ") + QString::number(payload.size()) + QLatin1Char(')'));
    if (m_dataLog.config().isEmpty()) {
        DebugLogger::i(local(QStringLiteral("还没有配置DataLog, 丢弃log数据")) + QStringLiteral(": timestamp: ")
                       + QString::number(timestamp) + QStringLiteral(", dataLogLen: ")
                       + QString::number(payload.size()));
        return;
    }
    const bool usb = usbMode();
    const MotorUnits units(m_parameters);
    const QString error = m_dataLog.decode(payload, [&](int id, std::int64_t raw) {
        return transformData(id, Number::integer(raw), units, m_runtime, usb).toDouble();
    });
    if (!error.isEmpty()) {
        DebugLogger::w(local(QStringLiteral("解析DataLog数据出错")) + QStringLiteral(", error: ") + error);
        return;
    }
    if (m_onDataLog)
        m_onDataLog(m_dataLog.samples());
}

} // namespace rv

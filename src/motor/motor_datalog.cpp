// The data log: telling the motor which signals to stream, and turning its packets into samples.
#include "motor/motor_datalog.h"

#include "logging/debuglogger.h"
#include "motor/motor.h"
#include "protocol/mcp_requests.h"
#include "protocol/motor_control_protocol.h"
#include "protocol/protocol_text.h"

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
// Motor side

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
    const QByteArray block = m_dataLog.prepare(ids);
    if (block.isEmpty())
        return;

    const int hash = m_setResHash++ & 0xF;
    mcp::ElementMap elements;
    elements.insert(MotorDataLog::kConfigRegister, block);
    const QString call = QStringLiteral("configDataLog(dataLogCfg: ") + listText + QLatin1Char(')');
    m_mcp->cmdSetDataElements(elements, hash, [this, call](const QByteArray &reply) {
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
        }
        DebugLogger::i(call + QStringLiteral("=") + QString::number(code));
    });
}

void Motor::_onDataLogPacket(quint32 timestamp, quint16 /*trailer*/, const QByteArray &payload)
{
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

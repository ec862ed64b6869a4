// The three read sequences of the status checker: identification strings, the parameter set and
// the runtime registers.
#include "motor/motor.h"
#include "common/clock.h"

#include "common/preferences.h"
#include "logging/debuglogger.h"
#include "motor/reply_decoding.h"
#include "protocol/motor_control_protocol.h"
#include "protocol/protocol_text.h"
#include "transport/transport_types.h"

namespace rv {

namespace {

// Precondition: the reply is not empty, since back() on an empty array is undefined; every caller
// checks isEmpty() first. The status is the last byte, read as unsigned so 0xFF gives 255 rather
// than -1.
int statusOf(const QByteArray &reply)
{
    return static_cast<quint8>(reply.back());
}

// Copies the keys in their given order, so the request lists the ids in the same order the decoder
// expects them.
QList<int> toList(const std::vector<int> &keys)
{
    return QList<int>(keys.begin(), keys.end());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Identification strings

void Motor::retrieveManufacture()
{
    DebugLogger::d(QStringLiteral("retrieveManufacture()"));
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    // Post-increments the shared counter and keeps its low four bits, so the tag cycles through
    // 0..15: a counter of 17 gives 1. The runtime read draws from the same counter.
    const int hash = m_getResHash++ & 0xF;
    m_mcp->cmdGetDataElements(elementIdBytes(m_manufacture.keys()), hash,
                              [this](const QByteArray &reply) { _onManufactureReply(reply); });
}

// A timeout is only logged here, with no error toast. A nonzero status goes to _onError and
// nothing is decoded.
void Motor::_onManufactureReply(const QByteArray &reply)
{
    if (reply.isEmpty()) {
        DebugLogger::w(QStringLiteral("retrieveManufacture() timeout"));
        return;
    }
    const int status = statusOf(reply);
    if (status != 0) {
        _onError(status);
        return;
    }
    DebugLogger::d(QStringLiteral("retrieveManufacture()=") + QString::number(status) + QStringLiteral(", res: ")
                   + byteListText(reply));
    const auto decoded = decodeManufactureReply(m_manufacture.keys(), reply);
    // Each decoded text is stored even when the reply was short, so a partial reply still fills in
    // what it carried.
    for (const auto &[key, text] : decoded.values)
        m_manufacture.insert(key, text);
    // Cleared on a partial decode, so a retry of this read is still counted as needed.
    m_identificationThisLink = decoded.complete();
    if (!decoded.complete())
        DebugLogger::w(QStringLiteral("retrieveManufacture() reply not decoded: ") + decoded.error);
    // Emitted whether or not the decode was complete, once the status was 0.
    emit identificationRead();
}

// ---------------------------------------------------------------------------------------------
// Parameters

void Motor::retrieveParameters()
{
    DebugLogger::d(QStringLiteral("retrieveParameters()"));
    if (!isConnected()) {
        _onError(motor_error::NotConnected);
        return;
    }
    // This read goes through m_userCommands, as the parameter writes do, while the identification
    // and runtime reads call m_mcp directly.
    const QList<int> ids = toList(m_parameters.keys());
    m_userCommands.submit(
        QStringLiteral("retrieveParameters"),
        [this, ids](ResponseHandler handler) { m_mcp->cmdUserGetConfigs(ids, std::move(handler)); },
        [this](const QByteArray &reply) { _onParametersReply(reply); });
}

void Motor::_onParametersReply(const QByteArray &reply)
{
    // Both failure paths clear m_ready, so the set is not treated as read.
    if (reply.isEmpty()) {
        m_ready = false;
        _onError(motor_error::Timeout, local(QStringLiteral("获取电机参数超时, 请重启APP再试一次!")));
        DebugLogger::w(QStringLiteral("retrieveParameters() timeout"));
        return;
    }
    const int status = statusOf(reply);
    if (status != 0) {
        m_ready = false;
        _onError(status, local(QStringLiteral("获取电机参数出错, 请重启APP再试一次!")));
        return;
    }
    DebugLogger::i(QStringLiteral("retrieveParameters()=") + QString::number(status) + QStringLiteral(", res: ")
                   + byteListText(reply));
    const bool usb = usbMode();
    // What the user typed and has not synced yet: a re-read of the same motor (the drawer
    // opening, an encoder reset, a zero) must not silently throw it away.
    const ParameterSet edits = m_readThisLink ? unsyncedEdits(m_parameters, m_retrievedParameters) : ParameterSet();
    // Copied before the decode overwrites anything, so restoreUnsyncedEdits can compare the edits
    // with what the motor reported last time.
    const ParameterSet previousRead = m_retrievedParameters;
    const auto decoded = decodeParameterReply(m_parameters.keys(), reply, usb);
    // Values decoded before a short reply ran out are good and stay; the read as a whole did
    // not succeed, so the set is not marked as retrieved and the checker asks again.
    for (const auto &[id, value] : decoded.values)
        m_parameters.insert(id, value);
    storeParametersToPrefs(decoded.values, m_prefs, usb);
    if (!decoded.complete()) {
        DebugLogger::w(QStringLiteral("retrieveParameters() reply not decoded: ") + decoded.error);
        // Only emitted when at least one value changed; an empty partial decode leaves the pages
        // as they were.
        if (!decoded.values.empty())
            emit parametersRead();
        return;
    }
    // The read is recorded before the edits are put back, so m_retrievedParameters holds the
    // motor's values. The later changeSet in updateParameters then sees the restored edits as
    // differences and sends them; doing this after the restore would hide them.
    m_retrievedParameters = m_parameters;
    m_readThisLink = true;
    const QList<int> kept = restoreUnsyncedEdits(m_parameters, edits, previousRead);
    if (!kept.isEmpty()) {
        QStringList ids;
        for (int id : kept)
            ids << QString::number(id);
        DebugLogger::i(QStringLiteral("retrieveParameters(): unsynced edits kept over the read: ") + ids.join(QStringLiteral(", ")));
    }
    // m_ready is set before the callback and the signal, so both already see the set as ready.
    m_ready = true;
    if (m_onParametersRetrieved)
        m_onParametersRetrieved();
    emit parametersRead();
}

// ---------------------------------------------------------------------------------------------
// Runtime registers

void Motor::retrieveRuntimeStatus()
{
    DebugLogger::d(QStringLiteral("retrieveRuntimeStatus()"));
    if (!isConnected())
        return; // the checker runs into this between a loss and its report; nothing to tell
    const int hash = m_getResHash++ & 0xF;
    m_mcp->cmdGetDataElements(elementIdBytes(m_runtime.runtimeRegs.keys()), hash,
                              [this](const QByteArray &reply) { _onRuntimeReply(reply); });
}

void Motor::_onRuntimeReply(const QByteArray &reply)
{
    if (reply.isEmpty()) {
        m_runtimeTimeoutLog.log(LogLevel::Warning, QStringLiteral("retrieveRuntimeStatus() timeout"));
        return;
    }
    // Any reply, even a failing one, flushes the pending timeout log.
    m_runtimeTimeoutLog.flush();
    const int status = statusOf(reply);
    if (status != 0) {
        _onError(status);
        return;
    }
    // Ten times a second: build the byte list only when the line is kept.
    if (logs(LogLevel::Debug))
        DebugLogger::d(QStringLiteral("retrieveRuntimeStatus()=") + QString::number(status)
                       + QStringLiteral(", res: ") + byteListText(reply));
    const bool usb = usbMode();
    const auto decoded = decodeRuntimeReply(m_runtime.runtimeRegs.keys(), reply, usb);
    // Units come from the current parameter set, so unsynced edits to it also affect how raw
    // runtime values are converted.
    const MotorUnits units(m_parameters);
    for (const auto &[key, raw] : decoded.values)
        m_runtime.runtimeRegs.insert(key, transformData(key & ~0x7, raw, units, m_runtime, usb));
    if (!decoded.complete()) {
        DebugLogger::w(QStringLiteral("retrieveRuntimeStatus() reply not decoded: ") + decoded.error);
        return;
    }
    // The timestamp, the callback and the signal happen only after a complete decode. Values from
    // a short reply are stored but not announced.
    m_lastRuntimeReplyMs = m_clock.nowMs();
    if (m_onRuntimeStatus)
        m_onRuntimeStatus();
    emit runtimeRead();
}

} // namespace rv

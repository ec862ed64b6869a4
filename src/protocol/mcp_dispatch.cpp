/*
 * Routes one complete ASPEP payload. A response has its last two bytes taken as an echo that picks
 * the registry handler, and the handler gets the rest of the payload. A data packet is split into
 * a timestamp, a body and a trailer for the data-log callback.
 */
#include "protocol/mcp_dispatch.h"

#include "logging/debuglogger.h"
#include "protocol/aspep_codec.h"
#include "protocol/protocol_text.h"
#include "protocol/response_registry.h"
#include "transport/transport_types.h"

namespace rv {

namespace {

// Reads count bytes starting at offset at as a little-endian value, with no bounds check: both
// callers check the payload size first. Bytes 0x34 0x12 give 0x1234.
quint32 le(const QByteArray &bytes, qsizetype at, int count)
{
    quint32 v = 0;
    for (int i = 0; i < count; ++i)
        v |= static_cast<quint32>(static_cast<quint8>(bytes.at(at + i))) << (8 * i);
    return v;
}

} // namespace

std::optional<QString> dispatchMcpPayload(int type, const QByteArray &payload, ResponseRegistry &registry,
                                          const DataLogCallback &onDataLog, const UiContext &ui)
{
    if (logs(LogLevel::Verbose)) {
        DebugLogger::v(QStringLiteral("_dataFromMotor(rxPacketType: ") + QString::number(type)
                       + QStringLiteral(", rxPacketLen: ") + QString::number(payload.size())
                       + QStringLiteral(", rxPacket: ") + byteListText(payload) + QLatin1Char(')'));
    }

    if (type == aspep::kResponse) {
        const qsizetype n = payload.size();
        if (n < 2) {
            return QStringLiteral("RangeError: a response of ") + QString::number(n)
                 + QStringLiteral(" bytes has no 2-byte header echo");
        }
        // Last two bytes 0x09 0x21 give w = 0x2109, so code = 0x0108 and sequence = 2, and the
        // handler gets the payload without those two bytes.
        const quint32 w = le(payload, n - 2, 2);
        const int code = static_cast<int>(w & 0x0FF8);
        const int sequence = static_cast<int>(w >> 12);
        registry.dispatch(code, sequence, payload.left(n - 2));
        return std::nullopt;
    }

    if (type == aspep::kData) {
        const qsizetype n = payload.size();
        // A packet too short for the 4-byte timestamp and the 2-byte trailer is only logged here;
        // it is not returned as an error for the receiver.
        if (n < 6) {
            DebugLogger::w(ui.toLocal(QStringLiteral("收到的DataLog数据不正确")) + QStringLiteral("(rxPacket: ")
                           + byteListText(payload) + QLatin1Char(')'));
            return std::nullopt;
        }
        if (onDataLog) {
            // For n = 10 the body is the 4 bytes at offsets 4 to 7.
            onDataLog(le(payload, 0, 4), static_cast<quint16>(le(payload, n - 2, 2)), payload.mid(4, n - 6));
        }
    }
    return std::nullopt;
}

} // namespace rv

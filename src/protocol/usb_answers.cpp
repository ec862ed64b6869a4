#include "protocol/usb_answers.h"

#include "transport/usb_maps.h"
#include "transport/usb_transport.h"

#include <cstdint>
#include <limits>

namespace rv {

QByteArray usbAnswerRecord(const UsbTransport &transport, const UsbPathMap &map, const QList<int> &keys)
{
    const UsbWireCheck wire(transport);
    QByteArray record;
    record.reserve(static_cast<qsizetype>(keys.size()) * 5 + 1);
    for (int key : keys) {
        const EndpointPath *path = map.find(key);
        if (!path)
            return QByteArray(1, '\x01');
        std::optional<Number> value;
        if (!path->isEmpty()) {
            // A type failure ("Not an int") is an answer like any other: the command never fails.
            const auto read = transport.oGet(*path);
            if (read)
                value = read.value();
            // A device that does not answer costs a full time-out per request; the first
            // failure already decides the whole read.
            if (!wire.ok())
                return QByteArray();
        }
        if (value && value->isReal()) {
            record.append('\x01');
            mcp::appendFloat32(record, value->toDouble());
        } else if (value && value->toInt() > std::numeric_limits<std::int32_t>::max()) {
            record.append('\x02');
            mcp::appendLe32(record, static_cast<quint32>(value->toInt()));
        } else {
            record.append('\x00');
            mcp::appendLe32(record, value ? static_cast<quint32>(static_cast<std::uint64_t>(value->toInt())) : 0u);
        }
    }
    // A read that failed on the wire reads 0 everywhere: handed on, it would show a live motor at
    // 0 V and 0 °C. It goes to the handler as a failure, the shape of a time-out.
    if (!wire.ok())
        return QByteArray();
    record.append('\x00');
    return record;
}

QList<int> registerKeys(const QByteArray &idBytes)
{
    QList<int> keys;
    for (qsizetype i = 0; i + 1 < idBytes.size(); i += 2) {
        const int id = static_cast<unsigned char>(idBytes[i]) | (static_cast<unsigned char>(idBytes[i + 1]) << 8);
        keys << (id & ~1);
    }
    return keys;
}

int usbWriteConfigs(const UsbTransport &transport, const UsbPathMap &map, const mcp::ConfigMap &items)
{
    int missing = 0;
    for (const auto &[id, value] : items) {
        const EndpointPath *path = map.find(id);
        if (!path)
            ++missing;
        else if (!path->isEmpty())
            transport.oSet(*path, value);
    }
    return missing;
}

} // namespace rv

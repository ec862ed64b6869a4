#include "odrive/json_interface.h"

#include "logging/debuglogger.h"
#include "odrive/crc.h"
#include "odrive/odrive.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace rv {

namespace {

const QString kExceptionPrefix = QStringLiteral("Exception: ");

// The offset a chunk request asks for, little-endian. Held on the stack: a description takes
// hundreds of requests.
std::array<char, 4> offsetPayload(qsizetype offset)
{
    const auto value = static_cast<std::uint32_t>(offset);
    std::array<char, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

UsbResult<QByteArray> fetchDescription(ODrive &device, const std::function<bool()> &interrupted)
{
    QByteArray bytes;
    for (;;) {
        // A description is hundreds of requests: one closing the program must not wait for them all.
        if (interrupted && interrupted())
            return UsbResult<QByteArray>::failure(kExceptionPrefix + QStringLiteral("interrupted after ")
                                                  + QString::number(bytes.size()) + QStringLiteral(" bytes"));
        const auto offset = offsetPayload(bytes.size());
        // Each answer lands straight in `bytes`: no buffer per chunk.
        const auto chunk = device.endpointRequestAppending(0, QByteArrayView(offset.data(), 4), ODrive::kAnswerBufferSize, bytes);
        if (!chunk)
            return UsbResult<QByteArray>::failure(chunk.error());
        if (chunk.value() == 0)
            return UsbResult<QByteArray>::success(bytes);
        if (bytes.size() > kMaxInterfaceDescriptionBytes)
            return UsbResult<QByteArray>::failure(kExceptionPrefix + QStringLiteral("interface description exceeds ")
                                                  + QString::number(kMaxInterfaceDescriptionBytes) + QStringLiteral(" bytes"));
    }
}

// JSON numbers are doubles; an id is one that holds an integer in int's range.
std::optional<int> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (std::trunc(d) != d || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(d);
}

// An endpoint id travels in 15 bits (bit 15 asks for an answer): anything outside 0..0x7FFF would
// be cut and land on another endpoint, so such an entry is malformed.
std::optional<int> endpointId(const QJsonValue &value)
{
    const auto id = integerValue(value);
    if (!id || *id < 0 || *id > kMaxEndpointId)
        return std::nullopt;
    return id;
}

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// A function's argument or result: name, id, type and access are all required.
std::unique_ptr<Endpoint> parameterNode(ODrive *device, const QJsonValue &item)
{
    const QJsonObject o = item.toObject();
    const auto id = endpointId(o.value(QLatin1String("id")));
    if (!item.isObject() || !o.value(QLatin1String("name")).isString() || !id
        || !o.value(QLatin1String("type")).isString() || !o.value(QLatin1String("access")).isString())
        return nullptr;
    return std::make_unique<Endpoint>(device, *id, o.value(QLatin1String("type")).toString());
}

// Appends a node per item to `add`; false at the first malformed item (or a missing list).
template <typename Add>
bool addParameters(ODrive *device, const QJsonValue &list, Add add)
{
    if (!list.isArray())
        return false;
    for (const QJsonValue &item : list.toArray()) {
        auto node = parameterNode(device, item);
        if (!node)
            return false;
        add(std::move(node));
    }
    return true;
}

// Adds one entry; false when it is malformed, which ends the list holding it.
bool addEntry(ODrive *device, const QJsonValue &value, Endpoint &parent)
{
    if (!value.isObject())
        return false;
    const QJsonObject entry = value.toObject();
    const QJsonValue name = entry.value(QLatin1String("name"));
    const QJsonValue type = entry.value(QLatin1String("type"));
    const QJsonValue access = entry.value(QLatin1String("access"));
    const QJsonValue idValue = entry.value(QLatin1String("id"));
    const auto id = isAbsent(idValue) ? std::optional<int>(Endpoint::kNoId) : endpointId(idValue);
    if (!name.isString() || !type.isString() || !(isAbsent(access) || access.isString()) || !id)
        return false;

    const QString typeName = type.toString();
    Endpoint &node = parent.addChild(name.toString(), std::make_unique<Endpoint>(device, *id, typeName));
    node.setAccess(access.toString());

    const QJsonValue members = entry.value(QLatin1String("members"));
    if (!isAbsent(members)) {
        if (!members.isArray())
            return false;
        populateFromJson(device, members.toArray(), node);
    }
    if (typeName == QLatin1String("function")) {
        if (!addParameters(device, entry.value(QLatin1String("inputs")),
                           [&](std::unique_ptr<Endpoint> n) { node.addInput(std::move(n)); }))
            return false;
        if (!addParameters(device, entry.value(QLatin1String("outputs")),
                           [&](std::unique_ptr<Endpoint> n) { node.addOutput(std::move(n)); }))
            return false;
    }
    return true;
}

} // namespace

void populateFromJson(ODrive *device, const QJsonArray &entries, Endpoint &parent)
{
    for (const QJsonValue &entry : entries) {
        if (!addEntry(device, entry, parent))
            return;
    }
}

UsbResult<QJsonArray> decodeInterfaceDescription(const QByteArray &bytes)
{
    // One byte per character: the description is not decoded as UTF-8.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QString::fromLatin1(bytes).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return UsbResult<QJsonArray>::failure(kExceptionPrefix + error.errorString() + QStringLiteral(" at offset ")
                                              + QString::number(error.offset));
    if (!doc.isArray())
        return UsbResult<QJsonArray>::failure(kExceptionPrefix + QStringLiteral("interface description is not a list"));
    return UsbResult<QJsonArray>::success(doc.array());
}

UsbResult<JsonInterface> getJsonInterface(ODrive &device, const std::function<bool()> &interrupted)
{
    auto fail = [&](const QString &text) {
        DebugLogger::e(device.uiContext().toLocal(QStringLiteral("获取JSON接口出现异常")) + QStringLiteral(", error: ")
                       + text);
        return UsbResult<JsonInterface>::failure(text);
    };

    const auto bytes = fetchDescription(device, interrupted);
    if (!bytes)
        return fail(bytes.error());
    device.setJsonCrc(Crc::crc16(bytes.value()));

    const auto array = decodeInterfaceDescription(bytes.value());
    if (!array)
        return fail(array.error());

    JsonInterface result;
    result.root = std::make_unique<Endpoint>(&device, 0, QString());
    result.json = array.value();
    populateFromJson(&device, result.json, *result.root);
    return UsbResult<JsonInterface>::success(std::move(result));
}

} // namespace rv

/*
 * Keeps two raw arrays indexed by endpoint id, the live values and their factory values, both
 * sized to the description's largest id plus one. Only ids whose wire type has a nonzero size
 * count as holding a value, and every access is checked through the description first. Numbers are
 * converted through the wire type in both directions. Saving and loading the configuration touch
 * persistent endpoints only, and the JSON forms key raw values by decimal id.
 */
#include "endpoint_values.h"

#include "factory_defaults.h"

#include <QJsonValue>

#include <cmath>

namespace rv::usbsim {

namespace {

bool isValueEndpoint(const EndpointInfo *info)
{
    return info && wireSize(info->type) > 0;
}

// Example: a UInt64 at or above 2^53 is written as its decimal text, while 42 stays the number 42.
// Float values always stay numbers, whatever their size.
QJsonValue rawToJson(WireType type, uint64_t raw)
{
    const double number = numberFromRaw(type, raw);
    // Doubles hold integers exactly only up to 2^53; wider 64-bit values travel as text.
    if (type != WireType::Float && std::fabs(number) >= 0x1p53) {
        if (type == WireType::Int64)
            return QString::number(static_cast<qint64>(raw));
        return QString::number(static_cast<quint64>(raw));
    }
    return number;
}

// A JSON number is accepted for any value type. Text is accepted only for 64-bit integer types,
// and text that does not parse fully reports failure, so the caller drops the entry.
bool rawFromJson(WireType type, const QJsonValue &value, uint64_t &raw)
{
    if (value.isDouble()) {
        raw = rawFromNumber(type, value.toDouble());
        return true;
    }
    if (value.isString() && (type == WireType::Int64 || type == WireType::UInt64)) {
        // The signed result is cast to its two's complement bit pattern, so "-1" is stored with
        // all 64 bits set.
        bool ok = false;
        raw = type == WireType::Int64 ? static_cast<uint64_t>(value.toString().toLongLong(&ok))
                                      : value.toString().toULongLong(&ok);
        return ok;
    }
    return false;
}

// Keys that are not decimal integers fail here, and their entries are ignored.
bool readKey(const QString &key, int &id)
{
    bool ok = false;
    id = key.toInt(&ok);
    return ok;
}

} // namespace

// The description is held by pointer, so it must outlive this object. Each value endpoint starts
// at its path's factory value; gap ids and non-value endpoints stay 0 in both arrays.
EndpointValues::EndpointValues(const Description &description)
    : m_description(&description)
    , m_values(static_cast<std::size_t>(description.maxId()) + 1, 0)
    , m_factory(static_cast<std::size_t>(description.maxId()) + 1, 0)
{
    for (const EndpointInfo &info : description.endpoints())
        if (wireSize(info.type) > 0)
            m_factory[static_cast<std::size_t>(info.id)] = rawFromNumber(info.type, factoryValue(info.path));
    m_values = m_factory;
}

bool EndpointValues::holds(int id) const
{
    return isValueEndpoint(m_description->byId(id));
}

uint64_t EndpointValues::raw(int id) const
{
    return holds(id) ? m_values[static_cast<std::size_t>(id)] : 0;
}

void EndpointValues::setRaw(int id, uint64_t raw)
{
    if (holds(id))
        m_values[static_cast<std::size_t>(id)] = raw;
}

double EndpointValues::number(int id) const
{
    const EndpointInfo *info = m_description->byId(id);
    return isValueEndpoint(info) ? numberFromRaw(info->type, m_values[static_cast<std::size_t>(id)]) : 0.0;
}

void EndpointValues::setNumber(int id, double value)
{
    if (value == 0.0)
        value = 0.0; // -0.0 reads as 0 but has other bits; keep it from looking like a change
    const EndpointInfo *info = m_description->byId(id);
    if (isValueEndpoint(info))
        m_values[static_cast<std::size_t>(id)] = rawFromNumber(info->type, value);
}

void EndpointValues::resetToFactory()
{
    m_values = m_factory;
}

void EndpointValues::resetToFactory(int id)
{
    if (holds(id))
        m_values[static_cast<std::size_t>(id)] = m_factory[static_cast<std::size_t>(id)];
}

std::map<int, uint64_t> EndpointValues::configuration() const
{
    // Only persistent value endpoints are included, keyed by id in ascending order; if there are
    // none, the map is empty.
    std::map<int, uint64_t> config;
    for (const EndpointInfo &info : m_description->endpoints())
        if (info.persistent && wireSize(info.type) > 0)
            config[info.id] = m_values[static_cast<std::size_t>(info.id)];
    return config;
}

void EndpointValues::loadConfiguration(const std::map<int, uint64_t> &saved)
{
    // Resetting first makes an endpoint that is missing from saved go back to its factory value
    // instead of keeping its current one. Saved ids that are unknown or not persistent are
    // ignored.
    for (const EndpointInfo &info : m_description->endpoints())
        if (info.persistent)
            resetToFactory(info.id);
    for (const auto &[id, raw] : saved)
        if (const EndpointInfo *info = m_description->byId(id); info && info->persistent)
            setRaw(id, raw);
}

QJsonObject EndpointValues::changedToJson() const
{
    // Only values whose raw bits differ from factory are written, so a board in its factory state
    // yields an empty object.
    std::map<int, uint64_t> changed;
    for (const EndpointInfo &info : m_description->endpoints()) {
        const auto index = static_cast<std::size_t>(info.id);
        if (wireSize(info.type) > 0 && m_values[index] != m_factory[index])
            changed[info.id] = m_values[index];
    }
    return rawMapToJson(*m_description, changed);
}

void EndpointValues::applyJson(const QJsonObject &values)
{
    for (const auto &[id, raw] : rawMapFromJson(*m_description, values))
        setRaw(id, raw);
}

QJsonObject EndpointValues::rawMapToJson(const Description &description, const std::map<int, uint64_t> &raws)
{
    QJsonObject object;
    // Ids that are not value endpoints in the given description are left out.
    for (const auto &[id, raw] : raws)
        if (const EndpointInfo *info = description.byId(id); isValueEndpoint(info))
            object.insert(QString::number(id), rawToJson(info->type, raw));
    return object;
}

std::map<int, uint64_t> EndpointValues::rawMapFromJson(const Description &description, const QJsonObject &object)
{
    std::map<int, uint64_t> raws;
    for (auto it = object.begin(); it != object.end(); ++it) {
        int id = -1;
        uint64_t raw = 0;
        // Example: key "7" with value 3 is kept only if id 7 is a value endpoint here; key "x7"
        // fails readKey and is dropped.
        const EndpointInfo *info = readKey(it.key(), id) ? description.byId(id) : nullptr;
        if (isValueEndpoint(info) && rawFromJson(info->type, it.value(), raw))
            raws[id] = raw;
    }
    return raws;
}

} // namespace rv::usbsim

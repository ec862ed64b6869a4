/*
 * Turns description bytes into an endpoint table. fromBytes keeps the exact bytes and their CRC
 * and, if they parse as a JSON array, DescriptionBuilder walks the entries depth-first. The walk
 * joins member names into dotted paths and registers every property, function and function
 * argument that has a valid id. Lookups go through two indexes that add fills: a vector from id to
 * position and a hash from path to position. Bytes that fail to parse still give a description
 * with its bytes and CRC, but with no endpoints.
 */
#include "description.h"

#include "crc16.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace rv::usbsim {

namespace {

// Endpoint ids are 15 bits on the wire (bit 15 asks for an answer).
constexpr int kMaxEndpointId = 0x7FFF;

// Accepts only JSON numbers that are whole and within 0..0x7FFF. Values such as 3.5, -1, 40000 or
// a string id return false and leave id untouched.
bool readId(const QJsonObject &entry, int &id)
{
    const QJsonValue value = entry.value(QStringLiteral("id"));
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!(number >= 0 && number <= kMaxEndpointId) || number != static_cast<int>(number))
        return false;
    id = static_cast<int>(number);
    return true;
}

// Matches whole components only: "config" and "axis0.config.x" count, while "axis0.configured"
// does not.
bool hasConfigComponent(const QString &path)
{
    const auto parts = QStringView(path).split(u'.');
    for (const auto &part : parts)
        if (part == u"config")
            return true;
    return false;
}

} // namespace

class DescriptionBuilder
{
public:
    explicit DescriptionBuilder(Description &target) : d(target) {}

    void addEntries(const QJsonArray &entries, const QString &prefix)
    {
        for (const QJsonValue &value : entries) {
            if (!value.isObject())
                continue;
            const QJsonObject entry = value.toObject();
            const QJsonValue name = entry.value(QStringLiteral("name"));
            const QJsonValue type = entry.value(QStringLiteral("type"));
            // Entries a host could not use either are skipped; the rest of the list still counts.
            if (!name.isString() || !type.isString())
                continue;
            const QString path = prefix.isEmpty() ? name.toString() : prefix + u'.' + name.toString();
            int id = -1;
            // An entry without a usable id is not registered itself, but its members are still
            // walked below, so containers without ids still contribute their children.
            if (readId(entry, id)) {
                EndpointInfo info = makeInfo(entry, id, type.toString(), path);
                if (info.type == WireType::Function) {
                    // The arguments are added before the function itself, so they sit ahead of it
                    // in the endpoint list.
                    info.inputs = addArguments(entry.value(QStringLiteral("inputs")), path);
                    info.outputs = addArguments(entry.value(QStringLiteral("outputs")), path);
                }
                add(std::move(info));
            }
            const QJsonValue members = entry.value(QStringLiteral("members"));
            if (members.isArray())
                addEntries(members.toArray(), path);
        }
    }

private:
    Description &d;

    static EndpointInfo makeInfo(const QJsonObject &entry, int id, const QString &typeName,
                                 const QString &path)
    {
        EndpointInfo info;
        info.id = id;
        info.type = wireTypeFromName(typeName.toStdString());
        info.path = path;
        const QJsonValue access = entry.value(QStringLiteral("access"));
        if (access.isString())
            info.writable = access.toString().contains(u'w');
        // Persistence is decided from the path alone.
        info.persistent = hasConfigComponent(path);
        return info;
    }

    // Arguments with a missing name, type or id are skipped and leave no placeholder. Input index
    // 1 therefore means the second valid argument, not the second one listed.
    std::vector<int> addArguments(const QJsonValue &list, const QString &functionPath)
    {
        std::vector<int> ids;
        if (!list.isArray())
            return ids;
        for (const QJsonValue &value : list.toArray()) {
            const QJsonObject argument = value.toObject();
            const QJsonValue name = argument.value(QStringLiteral("name"));
            const QJsonValue type = argument.value(QStringLiteral("type"));
            int id = -1;
            if (!name.isString() || !type.isString() || !readId(argument, id))
                continue;
            EndpointInfo info = makeInfo(argument, id, type.toString(), functionPath + u'.' + name.toString());
            info.persistent = false; // arguments are scratch values, never configuration
            ids.push_back(id);
            add(std::move(info));
        }
        return ids;
    }

    void add(EndpointInfo info)
    {
        // The first entry for an id wins: a later duplicate cannot take over a live endpoint.
        if (static_cast<int>(d.m_indexById.size()) <= info.id)
            d.m_indexById.resize(static_cast<std::size_t>(info.id) + 1, -1);
        if (d.m_indexById[static_cast<std::size_t>(info.id)] >= 0)
            return;
        const int index = static_cast<int>(d.m_endpoints.size());
        d.m_indexById[static_cast<std::size_t>(info.id)] = index;
        // When two ids share a path, byPath returns the first one registered, while byId still
        // finds each of them.
        if (!d.m_indexByPath.contains(info.path))
            d.m_indexByPath.insert(info.path, index);
        // m_maxId starts at 0, so a description with no endpoints reports 0, and EndpointValues
        // still sizes its arrays to one slot.
        d.m_maxId = std::max(d.m_maxId, info.id);
        d.m_endpoints.push_back(std::move(info));
    }
};

// The CRC covers the raw bytes rather than the parsed table, so any byte change, even in
// whitespace, changes it.
Description Description::fromBytes(const QByteArray &bytes)
{
    Description description;
    description.m_bytes = bytes;
    description.m_crc = crc16(reinterpret_cast<const unsigned char *>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size()));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isArray())
        DescriptionBuilder(description).addEntries(document.array(), QString());
    return description;
}

const EndpointInfo *Description::byId(int id) const
{
    // Ids beyond the index, and the -1 gaps inside it, both return null.
    if (id < 0 || id >= static_cast<int>(m_indexById.size()))
        return nullptr;
    const int index = m_indexById[static_cast<std::size_t>(id)];
    return index < 0 ? nullptr : &m_endpoints[static_cast<std::size_t>(index)];
}

const EndpointInfo *Description::byPath(const QString &path) const
{
    const auto it = m_indexByPath.constFind(path);
    return it == m_indexByPath.cend() ? nullptr : &m_endpoints[static_cast<std::size_t>(*it)];
}

// -1 can never be a registered id, because readId rejects negatives. byId and EndpointValues
// therefore treat it as absent, and a missing path reads as 0.
int Description::idOf(const QString &path) const
{
    const EndpointInfo *info = byPath(path);
    return info ? info->id : -1;
}

} // namespace rv::usbsim

#pragma once

#include "wire_value.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

namespace rv::usbsim {

// One endpoint the description lists: a property, a function, or a function's argument or result.
struct EndpointInfo
{
    int id = -1;
    WireType type = WireType::Other;
    QString path;            // member names joined by '.', e.g. "axis0.controller.input_vel"
    bool writable = true;    // false for read-only properties ("access" without 'w')
    bool persistent = false; // part of the configuration that save_configuration keeps
    std::vector<int> inputs; // functions: argument ids in order
    std::vector<int> outputs;
};

// The interface description a board serves from endpoint 0: its exact bytes, their checksum and the
// endpoints they describe. The bytes are served as they are; the table is whatever of them parses,
// so a malformed description still reaches the host unchanged (and fails there, as it should).
class Description
{
public:
    Description() = default;
    static Description fromBytes(const QByteArray &bytes);

    const QByteArray &bytes() const { return m_bytes; }
    uint16_t crc() const { return m_crc; }

    const EndpointInfo *byId(int id) const;
    const EndpointInfo *byPath(const QString &path) const;
    int idOf(const QString &path) const; // -1 when absent
    const std::vector<EndpointInfo> &endpoints() const { return m_endpoints; }
    int maxId() const { return m_maxId; }

private:
    QByteArray m_bytes;
    uint16_t m_crc = 1;
    std::vector<EndpointInfo> m_endpoints;
    std::vector<int> m_indexById; // id -> position in m_endpoints, or -1
    QHash<QString, int> m_indexByPath;
    int m_maxId = 0;

    friend class DescriptionBuilder;
};

} // namespace rv::usbsim

#pragma once

#include <QHash>
#include <QStringList>

#include <cstddef>

namespace rv {

// An endpoint path: member names walked from the root of the device's endpoint tree
// ("axis0.controller.input_vel" is {axis0, controller, input_vel}). The empty path is the root.
using EndpointPath = QStringList;

// "a.b.c" -> {a, b, c}; the empty text -> the empty path.
EndpointPath endpointPath(const char *dotted);
EndpointPath endpointPath(const QString &dotted);

// How the engine finds the endpoint behind an id in USB mode. Three answers matter and are kept
// apart: the id is not in the map at all (the read fails), the id is in it without an endpoint
// (it reads as 0), or it names a path.
class UsbPathMap
{
public:
    UsbPathMap() = default;

    // Adds or replaces the entry for `key`; an empty path means "no endpoint".
    void insert(int key, EndpointPath path);
    // Null when the map has no entry for `key`; the entry's path otherwise (possibly empty).
    const EndpointPath *find(int key) const;
    bool contains(int key) const { return m_paths.contains(key); }
    std::size_t size() const { return static_cast<std::size_t>(m_paths.size()); }

private:
    QHash<int, EndpointPath> m_paths;
};

// Register map: data-element id (motor bits clear, e.g. 72 for the state) -> endpoint. The
// runtime registers come from the motor's register table; the three sub-system error words that
// only USB drivers have are added here.
UsbPathMap buildRegisterMap();

// Parameter map: parameter id -> endpoint, one entry per parameter of the catalogue (so id 31,
// which is not a parameter, has none).
UsbPathMap buildParameterMap();

} // namespace rv

#pragma once

#include <QByteArray>
#include <QHash>

#include <cstdint>

namespace rv::sim {

// The type of a data element lives in bits 3-5 of its id; the board decides from it how many
// value bytes a request or answer carries.
enum class ElementType { U8, S16, S32, String, Raw, Unsupported };
ElementType elementType(std::uint16_t id);

// Bytes a fixed-size type takes on the wire (0 for strings, raw blocks and unsupported types).
int fixedSize(ElementType type);

// The board's data elements by full id (motor bits included). Integers are kept in their wire
// form, strings without their terminator, raw blocks as written. Only ids given a value exist,
// so a host asking for an id it should not use gets an error instead of a silent zero.
class RegisterStore
{
public:
    bool contains(std::uint16_t id) const { return m_values.contains(id); }

    // Stored bytes as described above; empty for an unknown id.
    QByteArray bytes(std::uint16_t id) const { return m_values.value(id); }
    void setBytes(std::uint16_t id, const QByteArray &value);

    // Integer view of U8/S16/S32 elements (U8 unsigned, the others two's complement).
    std::int64_t integer(std::uint16_t id) const;
    void setInteger(std::uint16_t id, std::int64_t value);

private:
    QHash<std::uint16_t, QByteArray> m_values;
};

} // namespace rv::sim

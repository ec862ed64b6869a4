/*
 * Maps a data element id to its value type and keeps element values as raw bytes, converting
 * fixed-size integers to and from their little-endian wire form.
 */
#include "register_store.h"

namespace rv::sim {

ElementType elementType(std::uint16_t id)
{
    // Example: id 0x51 masks to 0x10, so it is S16; the mask results 0x00, 0x30 and 0x38 fall to
    // Unsupported.
    switch (id & 0x38) {
    case 0x08: return ElementType::U8;
    case 0x10: return ElementType::S16;
    case 0x18: return ElementType::S32;
    case 0x20: return ElementType::String;
    case 0x28: return ElementType::Raw;
    default: return ElementType::Unsupported;
    }
}

int fixedSize(ElementType type)
{
    switch (type) {
    case ElementType::U8: return 1;
    case ElementType::S16: return 2;
    case ElementType::S32: return 4;
    default: return 0;
    }
}

void RegisterStore::setBytes(std::uint16_t id, const QByteArray &value)
{
    m_values.insert(id, value);
}

std::int64_t RegisterStore::integer(std::uint16_t id) const
{
    const QByteArray raw = m_values.value(id);
    const ElementType type = elementType(id);
    const int size = fixedSize(type);
    // A missing id reads as empty and therefore gives 0, as does a stored length that does not
    // match the type.
    if (size == 0 || raw.size() != size)
        return 0;
    std::uint32_t bits = 0;
    for (int i = 0; i < size; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(raw[i])) << (8 * i);
    switch (type) {
    case ElementType::U8: return bits;
    // Bits 0xFFFF become -1 here, while a U8 0xFF stays 255.
    case ElementType::S16: return static_cast<std::int16_t>(bits);
    default: return static_cast<std::int32_t>(bits);
    }
}

void RegisterStore::setInteger(std::uint16_t id, std::int64_t value)
{
    const int size = fixedSize(elementType(id));
    // For strings, raw blocks and unsupported types the size is 0, so the id is stored with empty
    // bytes; 70000 written to an S16 keeps 0x1170, which is 4464.
    QByteArray raw(size, '\0');
    // Truncation to the element's width is what the motor's own registers do.
    for (int i = 0; i < size; ++i)
        raw[i] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
    m_values.insert(id, raw);
}

} // namespace rv::sim

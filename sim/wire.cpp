/*
 * Implements WireReader's bounds-checked little-endian reads and the matching little-endian
 * appenders. Each read checks remaining() before it touches a byte and advances m_pos only when it
 * succeeds. appendLe16 and appendLe32 write the low byte first, so they are the inverse of u16 and
 * u32.
 */
#include "wire.h"

namespace rv::sim {

std::optional<std::uint8_t> WireReader::u8()
{
    if (remaining() < 1)
        return std::nullopt;
    return static_cast<std::uint8_t>(m_bytes[m_pos++]);
}

std::optional<std::uint16_t> WireReader::u16()
{
    if (remaining() < 2)
        return std::nullopt;
    const auto lo = static_cast<std::uint8_t>(m_bytes[m_pos]);
    const auto hi = static_cast<std::uint8_t>(m_bytes[m_pos + 1]);
    m_pos += 2;
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(lo | (hi << 8));
}

std::optional<std::uint32_t> WireReader::u32()
{
    if (remaining() < 4)
        return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(m_bytes[m_pos + i])) << (8 * i);
    m_pos += 4;
    return value;
}

std::optional<QByteArray> WireReader::take(qsizetype count)
{
    if (count < 0 || remaining() < count)
        return std::nullopt;
    QByteArray out = m_bytes.mid(m_pos, count);
    m_pos += count;
    return out;
}

std::optional<QByteArray> WireReader::zeroTerminated()
{
    // The search starts at the current position. With no terminator nothing is consumed. A
    // terminator right at the position yields an empty array and advances by one byte.
    const qsizetype end = m_bytes.indexOf('\0', m_pos);
    if (end < 0)
        return std::nullopt;
    QByteArray out = m_bytes.mid(m_pos, end - m_pos);
    m_pos = end + 1;
    return out;
}

void appendLe16(QByteArray &out, std::uint16_t value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

void appendLe32(QByteArray &out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace rv::sim

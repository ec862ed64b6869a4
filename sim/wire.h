#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace rv::sim {

// Bounds-checked little-endian reads over bytes that came from outside. Every read either
// yields a value and advances, or yields nothing and leaves the position alone, so a short
// request can never read past its end.
class WireReader
{
public:
    explicit WireReader(const QByteArray &bytes, qsizetype start = 0) : m_bytes(bytes), m_pos(start) {}

    qsizetype remaining() const { return m_bytes.size() - m_pos; }
    bool atEnd() const { return remaining() <= 0; }

    std::optional<std::uint8_t> u8();
    std::optional<std::uint16_t> u16();
    std::optional<std::uint32_t> u32();
    std::optional<QByteArray> take(qsizetype count);
    // Bytes up to a 0 terminator; the terminator is consumed but not returned.
    std::optional<QByteArray> zeroTerminated();

private:
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

void appendLe16(QByteArray &out, std::uint16_t value);
void appendLe32(QByteArray &out, std::uint32_t value);

} // namespace rv::sim

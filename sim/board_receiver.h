#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace rv::sim {

// One thing the receiver found in the host's byte stream.
struct HostPacket
{
    enum class Kind {
        Packet,     // a header with a valid CRC (and its payload for data-bearing types)
        BadHeader,  // CRC mismatch: the buffer was dropped to resynchronise
        StalePayload, // a payload never completed within the wait; the partial packet was dropped
    };
    Kind kind = Kind::Packet;
    std::uint32_t header = 0;
    QByteArray payload;
    QByteArray wire; // the bytes as they arrived (for tracing)

    int type() const { return static_cast<int>(header & 0xF); }
};

// The board's side of ASPEP framing: cuts the host's byte stream into packets. Chunks may split
// or join packets anywhere; a bad header CRC drops everything buffered, since the board cannot
// know where the next header starts.
class BoardReceiver
{
public:
    std::vector<HostPacket> feed(const QByteArray &bytes, std::int64_t nowMs);
    void reset();

    // A partial payload older than this is abandoned when the next bytes arrive.
    static constexpr std::int64_t kPayloadWaitMs = 1000;

private:
    QByteArray m_buffer;
    std::int64_t m_waitingSinceMs = -1;
};

} // namespace rv::sim

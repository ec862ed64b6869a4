/*
 * Cuts the host's byte stream into ASPEP packets, keeping any unfinished packet in a buffer
 * between calls to feed. Each pass reads a four-byte header, checks its CRC and waits until the
 * whole payload has arrived before it emits the packet and removes its bytes. A bad CRC throws
 * away the whole buffer, and a payload that stays unfinished for too long is reported and dropped
 * the next time bytes arrive.
 */
#include "board_receiver.h"

#include "protocol/aspep_codec.h"

namespace rv::sim {

namespace {

constexpr qsizetype kHeaderBytes = 4;

// Only data and response packets have bytes after the header; every other type counts as
// header-only, whatever length the header holds.
bool carriesPayload(int type)
{
    return type == rv::aspep::kData || type == rv::aspep::kResponse;
}

} // namespace

void BoardReceiver::reset()
{
    m_buffer.clear();
    m_waitingSinceMs = -1;
}

std::vector<HostPacket> BoardReceiver::feed(const QByteArray &bytes, std::int64_t nowMs)
{
    std::vector<HostPacket> found;
    // The age is checked before the new bytes are appended, so the stale report holds only the old
    // bytes and the new chunk starts a fresh buffer. With the wait starting at 100 ms, a feed at
    // 1101 ms drops the partial packet and one at 1100 ms does not.
    if (m_waitingSinceMs >= 0 && nowMs - m_waitingSinceMs > kPayloadWaitMs) {
        found.push_back({HostPacket::Kind::StalePayload, 0, {}, m_buffer});
        reset();
    }
    m_buffer.append(bytes);

    while (m_buffer.size() >= kHeaderBytes) {
        const std::uint32_t header = rv::aspep::readHeader(m_buffer.constData());
        if (!rv::aspep::headerCrcValid(header)) {
            found.push_back({HostPacket::Kind::BadHeader, header, {}, m_buffer});
            reset();
            break;
        }
        const int type = static_cast<int>(header & 0xF);
        const qsizetype length = carriesPayload(type) ? rv::aspep::payloadLength(header) : 0;
        if (m_buffer.size() < kHeaderBytes + length) {
            // Only the first incomplete pass sets the time, so the wait counts from when the
            // packet first fell short and not from the latest chunk.
            if (m_waitingSinceMs < 0)
                m_waitingSinceMs = nowMs;
            break;
        }
        m_waitingSinceMs = -1;
        found.push_back({HostPacket::Kind::Packet, header, m_buffer.mid(kHeaderBytes, length),
                         m_buffer.left(kHeaderBytes + length)});
        m_buffer.remove(0, kHeaderBytes + length);
    }
    return found;
}

} // namespace rv::sim

#include "sim_board.h"

#include "board_registers.h"
#include "protocol/aspep_codec.h"
#include "sim_motor.h"

namespace rv::sim {

namespace {
// An MCP request needs at least its 2-byte header.
constexpr qsizetype kMinRequestBytes = 2;
} // namespace

// One data-log packet travels in one asynchronous payload.
static_assert(beacon::kTxa * 64 == kMaxDataLogPayloadBytes);

SimBoard::SimBoard(SimMotor &motor, BoardFaults faults)
    : m_mcp(motor, beacon::kSyncTxBytes), m_faults(faults), m_dataLog(motor),
      m_bootloader(motor.flash(), BootloaderOptions{FlashMemory::kDefaultSize, faults.bootloaderFault, faults.moreBootloaderFaults})
{
    m_mcp.setStatusOverride(m_faults.statusCode);
    m_mcp.setDataLogListener([this](const DataLogConfig &config) { m_dataLog.start(config); });
    m_mcp.setBootloaderListener([this] { m_bootloaderRequested = true; });
    // The restart command (or Go) hands the link back to the motor application, which starts
    // from scratch: no half-received packet, no data log until the host configures it again.
    m_bootloader.setStartHandler([this, &motor, version = faults.firmwareAfterUpdate] {
        m_inBootloader = false;
        m_receiver.reset();
        if (!version.isEmpty())
            motor.registers().setBytes(reg::kFirmwareText, version.toUtf8());
    });
    if (faults.startInBootloader)
        enterBootloader();
}

void SimBoard::enterBootloader()
{
    // From here on the board sends nothing but bootloader answers: a host reads each answer by
    // the first byte of a chunk, so a stray data-log packet would look like a refusal.
    m_dataLog.stop();
    m_receiver.reset();
    m_bootloader.enter();
    m_inBootloader = true;
}

QByteArray SimBoard::beaconPacket()
{
    return rv::aspep::headerBytes(
        rv::aspep::encodeBeacon(beacon::kVersion, beacon::kDataCrc, beacon::kRxs, beacon::kTxs, beacon::kTxa));
}

QByteArray SimBoard::pingPacket()
{
    return rv::aspep::headerBytes(rv::aspep::withHeaderCrc(0x56));
}

QByteArray SimBoard::nackPacket(int errorCode)
{
    const auto header = static_cast<std::uint32_t>(rv::aspep::kNack)
                      | (static_cast<std::uint32_t>(errorCode & 0xFF) << 8);
    return rv::aspep::headerBytes(rv::aspep::withHeaderCrc(header));
}

std::vector<QByteArray> SimBoard::receive(const QByteArray &bytes, std::int64_t nowMs)
{
    if (m_inBootloader)
        return m_bootloader.receive(bytes);
    std::vector<QByteArray> out;
    for (const HostPacket &packet : m_receiver.feed(bytes, nowMs)) {
        if (m_observer)
            m_observer(packet);
        answer(packet, nowMs, out);
        if (m_bootloaderRequested) {
            // The answer to the request is the application's last word; whatever else came in
            // the same chunk was meant for a program that is no longer running.
            m_bootloaderRequested = false;
            enterBootloader();
            break;
        }
    }
    return out;
}

void SimBoard::answer(const HostPacket &packet, std::int64_t nowMs, std::vector<QByteArray> &out)
{
    switch (packet.kind) {
    case HostPacket::Kind::BadHeader:
        out.push_back(nackPacket(nack::kBadHeaderCrc));
        return;
    case HostPacket::Kind::StalePayload:
        return; // the host's own payload wait runs out too; nothing to say
    case HostPacket::Kind::Packet:
        break;
    }

    m_dataLog.hostHeard(nowMs);
    ++m_hostPackets;
    if (m_faults.nackEvery > 0 && m_hostPackets % m_faults.nackEvery == 0) {
        out.push_back(nackPacket(nack::kBadHeaderCrc));
        return;
    }

    switch (packet.type()) {
    case rv::aspep::kBeacon:
        m_dataLog.stop();
        m_beaconSeen = true;
        out.push_back(beaconPacket());
        return;
    case rv::aspep::kPing:
        if (!m_faults.dropPings) {
            out.push_back(pingPacket());
            if (m_beaconSeen && m_handshake) {
                m_beaconSeen = false;
                m_handshake(nowMs);
            }
        }
        return;
    case rv::aspep::kData:
        if (packet.payload.size() < kMinRequestBytes) {
            out.push_back(nackPacket(nack::kBadSize));
            return;
        }
        if (auto response = m_mcp.handle(packet.payload, nowMs))
            out.push_back(rv::aspep::framePayload(rv::aspep::kResponse, *response));
        return;
    default:
        // Responses and NACKs flow only from the board; anything else from the host is refused.
        out.push_back(nackPacket(nack::kBadType));
        return;
    }
}

} // namespace rv::sim

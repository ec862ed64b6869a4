#pragma once

#include "board_receiver.h"
#include "bootloader.h"
#include "datalog_stream.h"
#include "mcp_handler.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace rv::sim {

class SimMotor;

// Misbehaviour the board itself shows on request, for testing how the host copes.
struct BoardFaults
{
    bool dropPings = false;           // never answer a PING
    int nackEvery = 0;                // every Nth valid host packet gets a NACK instead (0 = never)
    std::optional<int> statusCode = std::nullopt; // every MCP response carries this status
    std::optional<BootloaderFault> bootloaderFault = std::nullopt; // misbehaviour during updates
    std::vector<BootloaderFault> moreBootloaderFaults = {}; // acting together with bootloaderFault
    bool startInBootloader = false;   // power up in the bootloader (as a board without firmware)
    QString firmwareAfterUpdate = {}; // the version text it reports once restarted from its bootloader
                                      // (empty: the one it had, as when the old firmware still runs)
};

// What the board announces in its BEACON.
namespace beacon {
constexpr int kVersion = 2;
constexpr int kDataCrc = 0;
// Receives 256-byte synchronous payloads. Longer requests are still taken: the host writes a
// whole changed configuration (up to 104 five-byte entries) in one packet regardless.
constexpr int kRxs = 7;
constexpr int kTxs = 13;  // sends synchronous payloads up to 448 bytes (the full parameter reply is 419)
constexpr int kTxa = 32;  // sends asynchronous payloads up to 2048 bytes
constexpr int kSyncTxBytes = (kTxs + 1) * 32;
} // namespace beacon

// NACK error codes (byte 1 of a NACK header).
namespace nack {
constexpr int kBadType = 1;
constexpr int kBadSize = 2;
constexpr int kBadHeaderCrc = 4;
} // namespace nack

// One motor driver board as seen from a byte link: host bytes in, whole ASPEP packets out.
// Transport-independent; each link gets its own board (its own framing state and data log) over a
// shared motor.
class SimBoard
{
public:
    explicit SimBoard(SimMotor &motor, BoardFaults faults = {});
    SimBoard(const SimBoard &) = delete;
    SimBoard &operator=(const SimBoard &) = delete;

    // Feeds bytes from the host; returns the packets to send back, in order.
    std::vector<QByteArray> receive(const QByteArray &bytes, std::int64_t nowMs);
    // Forgets a partial packet (a datagram link starts every datagram afresh).
    void dropPartialPacket() { m_receiver.reset(); }
    // True while the serial bootloader, not the motor application, owns the link.
    bool inBootloader() const { return m_inBootloader; }

    // Sees every packet (or dropped byte run) the receiver finds, for tracing.
    void setInboundObserver(std::function<void(const HostPacket &)> observer) { m_observer = std::move(observer); }
    // Told when a host completes its handshake: the first PING answered after a BEACON.
    void setHandshakeListener(std::function<void(std::int64_t nowMs)> listener) { m_handshake = std::move(listener); }

    // Data-log packets leave through here, unasked, as the motor's clock moves on. Any valid
    // packet from the host counts as a sign of life; a BEACON opens a new session, which ends
    // the stream until the host configures it again.
    void setDataLogSink(DataLogStream::Sink sink) { m_dataLog.setSink(std::move(sink)); }
    DataLogStream &dataLog() { return m_dataLog; }

    static QByteArray beaconPacket();
    static QByteArray pingPacket();
    static QByteArray nackPacket(int errorCode);

private:
    void answer(const HostPacket &packet, std::int64_t nowMs, std::vector<QByteArray> &out);
    void enterBootloader();

    BoardReceiver m_receiver;
    McpHandler m_mcp;
    BoardFaults m_faults;
    DataLogStream m_dataLog;
    Bootloader m_bootloader;
    bool m_inBootloader = false;
    bool m_bootloaderRequested = false;
    int m_hostPackets = 0;
    std::function<void(const HostPacket &)> m_observer;
    std::function<void(std::int64_t)> m_handshake;
    bool m_beaconSeen = false;
};

} // namespace rv::sim

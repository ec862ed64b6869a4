#pragma once

#include "common/localizations.h"
#include "protocol/aspep_codec.h"
#include "protocol/protocol_text.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace rv {

class Clock;

// What the receiver reports to the engine. Calls happen inside AspepReceiver::parse().
class AspepReceiverListener
{
public:
    virtual ~AspepReceiverListener() = default;
    // A BEACON with a valid header; the receiver has already stored its size fields.
    virtual void onBeacon(const aspep::Beacon &beacon) = 0;
    // A PING from the motor.
    virtual void onPing() = 0;
    // A complete payload of type 0x9 or 0xA, exactly rxPacketLen bytes. An error text returned
    // here is the MCP layer's exception: the receiver logs it and parsing goes on.
    virtual std::optional<QString> onPayload(int type, const QByteArray &payload) = 0;
    // A NACK (already logged by the receiver) with the code from header byte 1.
    virtual void onNack(int code) = 0;
    // A framing fault: bad header CRC, over-long payload, or a payload wait that timed out.
    virtual void onFault() = 0;
};

// The ASPEP framer: turns a byte stream cut into arbitrary chunks into packets.
// Pure logic over an injected clock; it owns the receiver fields (rxBuffer,
// aspepTlState, rxHeader, ...) and nothing of the link state, which the listener keeps.
//
// The buffer keeps a read offset and compacts only when at least half of it is consumed, so a
// long stream of small packets costs linear time rather than a front-removal per packet.
class AspepReceiver
{
public:
    AspepReceiver(const Clock &clock, UiContext uiContext, AspepReceiverListener &listener);

    // Appends a received chunk to rxBuffer (the parse is the caller's separate step).
    void append(const QByteArray &chunk);
    // One run of the packet parser: loops until it cannot make progress. A run started from
    // inside a listener call returns at once; the outer run goes on with the new bytes.
    void parse();

    // Drops every buffered byte.
    void clearBuffer();
    // The fault counter's reset: back to waitingPacket (the buffer is kept).
    void resetState();
    // A new byte stream begins (a transport connected, or another one took over): drops the
    // buffered bytes and any pending payload, so the old stream's tail cannot swallow the new
    // stream's first packet. The peer's BEACON sizes stay until its next BEACON.
    void restartStream();

    // Receiver fields, for the engine, the tests and the fuzzer.
    qsizetype bufferedBytes() const { return m_buf.size() - m_head; }
    QByteArray rxBuffer() const { return m_buf.mid(m_head); }
    // Bytes held in storage including the consumed prefix not yet compacted away.
    qsizetype storageBytes() const { return m_buf.size(); }
    AspepTlState aspepTlState() const { return m_tlState; }
    std::uint32_t rxHeader() const { return m_rxHeader; }
    int rxPacketType() const { return m_rxPacketType; }
    int rxPacketLen() const { return m_rxPacketLen; }
    int rxRecvdLen() const { return m_rxRecvdLen; }
    bool waitingMoreData() const { return m_waitingMoreData; }
    std::int64_t waitMoreDataSinceMs() const { return m_waitMoreDataSinceMs; }
    int beaconVersion() const { return m_beacon.version; }
    int beaconCrc() const { return m_beacon.dataCrc; }
    int syncRxSize() const { return m_beacon.syncRxSize; }
    int syncTxSize() const { return m_beacon.syncTxSize; }
    int asyncSize() const { return m_beacon.asyncSize; }

    // The localised key of a NACK code ("包类型错误", ..., "无错误" for any other code).
    static QString nackTextKey(int code);

    // Longest payload a header can announce (13 bits); bounds what a run leaves buffered.
    static constexpr int kMaxPayload = 0x1FFF;

private:
    bool parseHeader();          // false: the run ends
    bool parsePayload();         // false: the run ends
    void consume(qsizetype n);
    void compact();

    const Clock &m_clock;
    UiContext m_ui;
    AspepReceiverListener &m_listener;

    QByteArray m_buf;
    qsizetype m_head = 0;
    bool m_parsing = false;

    AspepTlState m_tlState = AspepTlState::waitingPacket;
    std::uint32_t m_rxHeader = 0;
    int m_rxPacketType = 0xFFFF;
    int m_rxPacketLen = 0;
    int m_rxRecvdLen = 0;
    bool m_waitingMoreData = false;
    std::int64_t m_waitMoreDataSinceMs;
    aspep::Beacon m_beacon;
};

} // namespace rv

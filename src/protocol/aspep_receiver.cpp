#include "protocol/aspep_receiver.h"

#include "common/clock.h"
#include "logging/debuglogger.h"
#include "transport/transport_types.h"

#include <QStringBuilder>

#include <algorithm>
#include <exception>

namespace rv {

namespace {

// Storage above this size is given back when the buffer empties, so one huge chunk does not pin
// its memory for the life of the link.
constexpr qsizetype kKeepCapacity = 64 * 1024;
// The payload wait of step 2.3: at most one second.
constexpr std::int64_t kMoreDataWaitMs = 1000;

QString recvdSuffix(int recvd, int len)
{
    // Built with % (one allocation): written for every partial payload when debugging.
    return QStringLiteral("(recvd=") % QString::number(recvd) % QStringLiteral(", len=") % QString::number(len)
         % QLatin1Char(')');
}

} // namespace

AspepReceiver::AspepReceiver(const Clock &clock, UiContext uiContext, AspepReceiverListener &listener)
    : m_clock(clock), m_ui(uiContext), m_listener(listener), m_waitMoreDataSinceMs(clock.nowMs())
{
}

QString AspepReceiver::nackTextKey(int code)
{
    switch (code) {
    case 1: return QStringLiteral("包类型错误");
    case 2: return QStringLiteral("包大小错误");
    case 4: return QStringLiteral("头部CRC错误");
    case 5: return QStringLiteral("CRC数据错误");
    default: return QStringLiteral("无错误");
    }
}

void AspepReceiver::append(const QByteArray &chunk)
{
    if (m_head == m_buf.size() && !m_parsing) {
        // Nothing pending: start over at the front instead of growing behind consumed bytes.
        m_buf.resize(0);
        m_head = 0;
    }
    m_buf.append(chunk);
}

void AspepReceiver::clearBuffer()
{
    if (m_buf.capacity() > kKeepCapacity)
        m_buf = QByteArray();
    else
        m_buf.resize(0);
    m_head = 0;
}

void AspepReceiver::resetState()
{
    m_tlState = AspepTlState::waitingPacket;
}

void AspepReceiver::restartStream()
{
    clearBuffer();
    m_tlState = AspepTlState::waitingPacket;
    m_rxPacketLen = 0;
    m_rxRecvdLen = 0;
    m_waitingMoreData = false;
}

void AspepReceiver::consume(qsizetype n)
{
    m_head += std::clamp<qsizetype>(n, 0, bufferedBytes());
}

void AspepReceiver::compact()
{
    if (m_head == 0)
        return;
    if (m_head >= m_buf.size()) {
        clearBuffer();
    } else if (m_head * 2 >= m_buf.size()) {
        // What moves is never more than what was consumed since the last compaction.
        m_buf.remove(0, m_head);
        m_head = 0;
    }
}

void AspepReceiver::parse()
{
    if (m_parsing)
        return;
    m_parsing = true;
    for (;;) {
        const bool progress = m_tlState == AspepTlState::waitingPacket ? parseHeader() : parsePayload();
        if (!progress)
            break;
    }
    m_parsing = false;
    compact();
}

bool AspepReceiver::parseHeader()
{
    if (bufferedBytes() < 4)
        return false;
    const char *p = m_buf.constData() + m_head;
    m_rxHeader = aspep::readHeader(p);
    if (!aspep::headerCrcValid(m_rxHeader)) {
        // Built with % (one allocation): on a noisy line this is written for every bad header.
        DebugLogger::w(m_ui.toLocal(QStringLiteral("头部CRC错误!")) % QStringLiteral("(header: ")
                       % byteListText(QByteArray::fromRawData(p, 4)) % QStringLiteral(", len: ")
                       % QString::number(bufferedBytes()) % QLatin1Char(')'));
        clearBuffer();
        m_listener.onFault();
        return true; // the next step finds fewer than 4 bytes and ends the run
    }

    m_rxPacketType = aspep::packetType(m_rxHeader);
    switch (m_rxPacketType) {
    case aspep::kBeacon:
        m_beacon = aspep::decodeBeacon(m_rxHeader);
        m_listener.onBeacon(m_beacon);
        break;
    case aspep::kPing:
        m_listener.onPing();
        break;
    case aspep::kData:
    case aspep::kResponse:
        m_rxPacketLen = aspep::payloadLength(m_rxHeader);
        m_rxRecvdLen = 0;
        m_tlState = AspepTlState::waitingPayload;
        break;
    case aspep::kNack: {
        const int code = static_cast<int>((m_rxHeader >> 8) & 0xFF);
        DebugLogger::w(m_ui.toLocal(QStringLiteral("收到NACK")) + QStringLiteral("(error: ")
                       + m_ui.toLocal(nackTextKey(code)) + QLatin1Char(')'));
        m_listener.onNack(code);
        break;
    }
    default:
        break; // consumed and otherwise ignored
    }
    consume(4);
    return true;
}

bool AspepReceiver::parsePayload()
{
    const int limit = m_rxPacketType == aspep::kResponse ? m_beacon.syncTxSize : m_beacon.asyncSize;
    if (m_rxPacketLen > limit) {
        m_waitingMoreData = false;
        clearBuffer();
        m_listener.onFault();
        m_tlState = AspepTlState::waitingPacket;
        DebugLogger::w(m_ui.toLocal(QStringLiteral("数据包大小")) + QStringLiteral("(type: ")
                       + QString::number(m_rxPacketType) + QStringLiteral(", len: ") + QString::number(m_rxPacketLen)
                       + QLatin1Char(')') + m_ui.toLocal(QStringLiteral("错误")));
        m_rxPacketLen = 0;
        return false;
    }

    m_rxRecvdLen = static_cast<int>(std::min<qsizetype>(bufferedBytes(), 0x7FFFFFFF));
    if (m_rxRecvdLen >= m_rxPacketLen) {
        m_waitingMoreData = false;
        const QByteArray payload(m_buf.constData() + m_head, m_rxPacketLen);
        std::optional<QString> error;
        try {
            error = m_listener.onPayload(m_rxPacketType, payload);
        } catch (const std::exception &e) {
            // A handler further up may still throw; the receiver survives that too.
            error = QString::fromUtf8(e.what());
        }
        if (error)
            DebugLogger::w(m_ui.toLocal(QStringLiteral("处理数据出错")) + QStringLiteral(", error: ") + *error);
        consume(m_rxPacketLen);
        m_tlState = AspepTlState::waitingPacket;
        return true;
    }

    const std::int64_t now = m_clock.nowMs();
    if (!m_waitingMoreData) {
        m_waitMoreDataSinceMs = now;
        m_waitingMoreData = true;
    }
    if (now - m_waitMoreDataSinceMs <= kMoreDataWaitMs) {
        if (logs(LogLevel::Debug))
            DebugLogger::d(m_ui.toLocal(QStringLiteral("等待更多数据, 暂不处理")) + recvdSuffix(m_rxRecvdLen, m_rxPacketLen));
        return false;
    }
    DebugLogger::w(m_ui.toLocal(QStringLiteral("等待更多数据超时")) + recvdSuffix(m_rxRecvdLen, m_rxPacketLen));
    clearBuffer();
    m_listener.onFault();
    m_waitingMoreData = false;
    m_tlState = AspepTlState::waitingPacket;
    return false;
}

} // namespace rv

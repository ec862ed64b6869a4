/*
 * Plays the device end of the bulk transfers in process. OUT transfers go to receive, which
 * records the raw packet, parses it and drops it if its trailer does not match. A kept packet then
 * stores a value, records a function call, or prepares one answer that the next IN transfer hands
 * out. The test-set queues outResults, inResults and answerOverrides are each consumed one entry
 * per transfer and fall back to normal behaviour once empty. Transfers only work between open and
 * close, and close discards an answer not yet read.
 */
#include "odrive/fake_odrive_device.h"

#include "odrive/crc.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace rv::test {

namespace {

// Takes the next scripted entry, so each transfer uses up one; once the queue is empty every call
// gets the fallback.
int popOr(std::deque<int> &queue, int fallback)
{
    if (queue.empty())
        return fallback;
    const int v = queue.front();
    queue.pop_front();
    return v;
}

} // namespace

std::uint16_t FakeOdriveDevice::crc() const
{
    return Crc::crc16(description);
}

std::vector<odrive_packet::Request> FakeOdriveDevice::requests() const
{
    std::vector<odrive_packet::Request> out;
    for (const auto &p : packets) {
        if (auto r = odrive_packet::parseRequest(p))
            out.push_back(*r);
    }
    return out;
}

void FakeOdriveDevice::setFloat(std::uint16_t id, float value)
{
    // Stores the float's bits low byte first; a read of this id answers these bytes, cut to the
    // answer length.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
    values[id] = bytes;
}

bool FakeOdriveDevice::open(std::uint16_t vendorId, std::uint16_t productId)
{
    if (m_open)
        return true;
    if (!present || vendorId != 0x1209 || productId != 0x0D32)
        return false;
    journal << QStringLiteral("open");
    m_open = true;
    return true;
}

int FakeOdriveDevice::claimInterface(int interfaceNumber)
{
    journal << QStringLiteral("claim %1").arg(interfaceNumber);
    return m_open ? claimResult : kErrorNoDevice;
}

int FakeOdriveDevice::releaseInterface(int interfaceNumber)
{
    journal << QStringLiteral("release %1").arg(interfaceNumber);
    return m_open ? 0 : kErrorNoDevice;
}

void FakeOdriveDevice::close()
{
    if (!m_open)
        return;
    journal << QStringLiteral("close");
    m_open = false;
    // Drops an answer not yet read, so it cannot reach an IN transfer after a reopen.
    m_pendingAnswer.reset();
}

int FakeOdriveDevice::bulkTransfer(std::uint8_t endpointAddress, std::span<std::uint8_t> buffer, int &transferred,
                                   unsigned timeoutMs)
{
    transferred = 0;
    timeouts.push_back(timeoutMs);
    if (!m_open)
        return kErrorNoDevice;

    // Bit 0x80 of the address marks an IN endpoint such as 0x83. A failing OUT code returns before
    // receive, so that packet is never recorded.
    if (!(endpointAddress & 0x80)) {
        if (const int rc = popOr(outResults, 0); rc != 0)
            return rc;
        transferred = static_cast<int>(buffer.size());
        return receive(QByteArrayView(reinterpret_cast<const char *>(buffer.data()), buffer.size()));
    }

    ++inTransfers;
    if (const int rc = popOr(inResults, 0); rc != 0)
        return rc;
    // The answer is handed out once: a second IN transfer with no request in between times out.
    std::optional<QByteArray> answer = m_pendingAnswer;
    m_pendingAnswer.reset();
    // Overrides are used up only by transfers that have an answer; a nullopt entry takes its turn
    // but keeps the device's own answer.
    if (answer && !answerOverrides.empty()) {
        if (answerOverrides.front())
            answer = answerOverrides.front();
        answerOverrides.pop_front();
    }
    if (!answer)
        return kErrorTimeout; // nothing to send: the host waits out its time-out
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(answer->size()), buffer.size());
    std::memcpy(buffer.data(), answer->constData(), n);
    transferred = static_cast<int>(n);
    return 0;
}

int FakeOdriveDevice::receive(QByteArrayView packet)
{
    // Stored before parsing, so packets also holds packets that fail to parse or are dropped
    // below.
    packets.emplace_back(packet.toByteArray());
    const auto request = odrive_packet::parseRequest(packet);
    if (!request)
        return 0;
    // A device ignores requests built from a description other than its own.
    const std::uint16_t expected = request->endpointId == 0 ? odrive_packet::kProtocolVersion : crc();
    if (request->trailer != expected)
        return 0;

    // An acknowledged request only answers, even when it has a payload. The answer is the sequence
    // number low byte first, then the data, and a later request before the IN transfer replaces
    // it.
    if (request->ackRequested) {
        QByteArray answer;
        answer.append(static_cast<char>(request->seqNo & 0xFF));
        answer.append(static_cast<char>(request->seqNo >> 8));
        answer.append(answerData(*request));
        m_pendingAnswer = answer;
    } else if (!request->payload.isEmpty()) {
        values[request->endpointId] = request->payload;
    } else {
        calls.push_back(request->endpointId);
    }
    return 0;
}

QByteArray FakeOdriveDevice::answerData(const odrive_packet::Request &request) const
{
    // With the host's answer length of 64 the room is 62, so the default chunkSize of 61 gives
    // 61-byte chunks.
    const int room = std::min<int>(request.answerLength, 62);
    if (request.endpointId != 0)
        return values.value(request.endpointId).left(room);
    if (request.payload.size() < 4 || description.isEmpty())
        return {};
    const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(request.payload[i])); };
    const std::uint32_t offset = byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
    const int n = std::min(chunkSize, room);
    // Wraps around the description: with 40 bytes and offset 61 the chunk starts at byte 21 and
    // goes on from byte 0 after byte 39.
    if (endlessDescription) {
        QByteArray chunk;
        for (int i = 0; i < n; ++i)
            chunk.append(description[static_cast<qsizetype>((offset + i) % description.size())]);
        return chunk;
    }
    // An offset at or past the end gives the empty answer that ends a fetch; the last real chunk
    // may be shorter than n.
    if (offset >= static_cast<std::uint32_t>(description.size()))
        return {};
    return description.mid(static_cast<qsizetype>(offset), n);
}

QString FakeOdriveDevice::errorName(int code) const
{
    switch (code) {
    case kErrorIo: return QStringLiteral("LIBUSB_ERROR_IO");
    case kErrorNoDevice: return QStringLiteral("LIBUSB_ERROR_NO_DEVICE");
    case kErrorBusy: return QStringLiteral("LIBUSB_ERROR_BUSY");
    case kErrorTimeout: return QStringLiteral("LIBUSB_ERROR_TIMEOUT");
    case kErrorPipe: return QStringLiteral("LIBUSB_ERROR_PIPE");
    default: return QStringLiteral("LIBUSB_ERROR_OTHER");
    }
}

} // namespace rv::test

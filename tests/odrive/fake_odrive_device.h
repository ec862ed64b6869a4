#pragma once

#include "odrive/odrive_packet.h"
#include "odrive/usb_bulk_device.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace rv::test {

// An ODrive-protocol device on the far side of the bulk endpoints, in process. It behaves as the
// device does, not as our code expects: it decodes each request packet, drops requests whose
// trailer does not match its description's CRC, echoes the sequence number, serves its
// description from endpoint 0 in chunks of `chunkSize` bytes, keeps written values by endpoint id
// and answers reads from them. Faults are switched on by the test.
class FakeOdriveDevice final : public UsbBulkDevice
{
public:
    // --- the device
    bool present = true;
    QByteArray description;
    int chunkSize = 61;
    // Raw value bytes by endpoint id; a read answers the first `answer length` of them, an
    // unknown id answers no data.
    QHash<std::uint16_t, QByteArray> values;

    // --- faults
    int claimResult = 0;
    std::deque<int> outResults; // next OUT transfer return codes (0 = normal)
    std::deque<int> inResults;  // next IN transfer return codes (0 = normal)
    // Replacements for the next answers, as sent (sequence echo included); nothing in an entry
    // leaves that answer as the device makes it.
    std::deque<std::optional<QByteArray>> answerOverrides;
    // Serve the description forever (repeating it) instead of ending it with an empty answer.
    bool endlessDescription = false;

    // --- what the host did
    std::vector<QByteArray> packets;    // every OUT packet that reached the device
    std::vector<unsigned> timeouts;     // time-out of every transfer, in order
    int inTransfers = 0;
    QStringList journal;                // "open", "claim 2", "release 2", "close"
    std::vector<std::uint16_t> calls;   // ids of functions triggered

    std::uint16_t crc() const;
    std::vector<odrive_packet::Request> requests() const;
    void setFloat(std::uint16_t id, float value);

    bool open(std::uint16_t vendorId, std::uint16_t productId) override;
    bool isOpen() const override { return m_open; }
    int claimInterface(int interfaceNumber) override;
    int releaseInterface(int interfaceNumber) override;
    void close() override;
    int bulkTransfer(std::uint8_t endpointAddress, std::span<std::uint8_t> buffer, int &transferred,
                     unsigned timeoutMs) override;
    QString errorName(int code) const override;

    static constexpr int kErrorIo = -1;
    static constexpr int kErrorNoDevice = -4;
    static constexpr int kErrorBusy = -6;
    static constexpr int kErrorTimeout = -7;
    static constexpr int kErrorPipe = -9;

private:
    int receive(QByteArrayView packet);
    QByteArray answerData(const odrive_packet::Request &request) const;

    bool m_open = false;
    std::optional<QByteArray> m_pendingAnswer;
};

} // namespace rv::test

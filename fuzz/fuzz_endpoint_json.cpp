// Arbitrary interface descriptions served by a device, fetched in chunks and built into the
// endpoint tree.
//
// Input: [chunk size][description bytes...]. The first byte picks the device's chunk size
// (1 to 62 bytes per answer); the rest is what endpoint 0 serves.
//
// Invariants: a fetch ends; it asks for every byte once and in order, whatever the chunk size, and
// then for the end; on success the device's request trailer is the CRC of exactly the bytes
// served; a fetch fails only on a text that does not decode; functions alone have inputs or
// outputs, and nodes with children are never readable.
#include "fuzz_check.h"
#include "common/clock.h"
#include "logging/debuglogger.h"
#include "odrive/crc.h"
#include "odrive/json_interface.h"
#include "odrive/odrive.h"
#include "odrive/odrive_packet.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using rv::fuzz::check;

// Serves `description` from endpoint 0 and answers nothing else with data. Requests are read and
// answers built in place, without allocating: the device answers every chunk of a fetch, and its
// own allocations were most of an input's cost under the address sanitizer.
class DescriptionDevice final : public rv::UsbBulkDevice
{
public:
    DescriptionDevice(QByteArrayView description, int chunkSize) : m_description(description), m_chunk(chunkSize) {}

    bool open(std::uint16_t, std::uint16_t) override { return m_open = true; }
    bool isOpen() const override { return m_open; }
    int claimInterface(int) override { return 0; }
    int releaseInterface(int) override { return 0; }
    void close() override { m_open = false; }
    QString errorName(int) const override { return QStringLiteral("LIBUSB_ERROR_OTHER"); }

    int bulkTransfer(std::uint8_t endpoint, std::span<std::uint8_t> buffer, int &transferred, unsigned) override
    {
        using namespace rv::odrive_packet;
        transferred = 0;
        if (!(endpoint & 0x80)) {
            check(buffer.size() >= static_cast<std::size_t>(kHeaderSize + kTrailerSize), "request too short to parse");
            const unsigned id = (buffer[2] | (buffer[3] << 8)) & ~static_cast<unsigned>(kAckFlag);
            const std::size_t payloadSize = buffer.size() - kHeaderSize - kTrailerSize;
            m_answerSize = 2; // the answer's sequence number
            if (id == 0 && payloadSize == 4) {
                std::uint32_t offset = 0;
                std::memcpy(&offset, buffer.data() + kHeaderSize, 4);
                check(offset == m_nextOffset, "the fetch skipped or repeated bytes");
                if (offset < static_cast<std::uint32_t>(m_description.size())) {
                    const auto n = std::min<std::size_t>(static_cast<std::size_t>(m_chunk),
                                                         static_cast<std::size_t>(m_description.size()) - offset);
                    std::memcpy(m_answer.data() + 2, m_description.data() + offset, n);
                    m_answerSize += n;
                    m_nextOffset += static_cast<std::uint32_t>(n);
                } else {
                    m_askedPastTheEnd = true;
                }
            }
            transferred = static_cast<int>(buffer.size());
            return 0;
        }
        const auto n = std::min(buffer.size(), m_answerSize);
        std::memcpy(buffer.data(), m_answer.data(), n);
        transferred = static_cast<int>(n);
        return 0;
    }

    // The whole description was asked for, in order, and then the end.
    bool servedAll() const { return m_askedPastTheEnd && m_nextOffset == static_cast<std::uint32_t>(m_description.size()); }

private:
    QByteArrayView m_description;
    std::uint32_t m_nextOffset = 0;
    bool m_askedPastTheEnd = false;
    int m_chunk;
    std::array<std::uint8_t, 2 + 62> m_answer{};
    std::size_t m_answerSize = 0;
    bool m_open = false;
};

QString render(const rv::Endpoint &node)
{
    QStringList parts;
    for (const auto &[name, child] : node.children()) {
        QString part = name + QLatin1Char(':') + child->type() + QLatin1Char(':') + QString::number(child->id());
        check(child->type() == QLatin1String("function") || (child->inputs().empty() && child->outputs().empty()),
              "inputs or outputs on a node that is not a function");
        if (child->hasChildren()) {
            check(!child->toInt().ok() && !child->toFloat().ok(), "a node with children was readable");
            part += QLatin1Char('{') + render(*child) + QLatin1Char('}');
        }
        for (const auto &in : child->inputs())
            part += QLatin1Char('<') + in->type() + QString::number(in->id());
        for (const auto &out : child->outputs())
            part += QLatin1Char('>') + out->type() + QString::number(out->id());
        parts << part;
    }
    return parts.join(QLatin1Char(','));
}

std::optional<QString> fetch(const QByteArray &description, int chunk)
{
    auto device = std::make_unique<DescriptionDevice>(description, chunk);
    const DescriptionDevice &served = *device;
    rv::ODrive odrive(rv::DwLocalizations(true), std::move(device));
    check(odrive.connect(), "connect");
    const auto result = rv::getJsonInterface(odrive);
    if (!result)
        return std::nullopt;
    check(served.servedAll(), "the fetch ended before the description did");
    check(odrive.jsonCrc() == rv::Crc::crc16(description), "trailer is not the CRC of the bytes served");
    check(result.value().root->id() == 0 && result.value().root->type().isEmpty(), "root node");
    return render(*result.value().root);
}

// Empties the debug log when an input ends.
struct LogClearedAfterInput
{
    ~LogClearedAfterInput() { rv::DebugLogger::clear(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Records kept from one input to the next look like leaks to the fuzzer, which then scans the
    // heap for them after many inputs; each input starts from an empty log instead.
    const LogClearedAfterInput clearLog;
    // A fixed UTC time stamp for log records: the real clock's local time looked the time zone up
    // (a stat of /etc/localtime) for every line.
    static const rv::ManualClock logClock(0, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC));
    static const bool once = (rv::DebugLogger::setClock(&logClock), true);
    (void)once;
    if (size == 0)
        return 0;
    const int chunk = data[0] % 62 + 1;
    const QByteArray description(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));

    // A fetch that asked for every byte in order built its tree from exactly the text served; one
    // that failed must have met a text that does not decode.
    const auto tree = fetch(description, chunk);
    if (!tree)
        check(!rv::decodeInterfaceDescription(description).ok(), "a text that decodes was not fetched");
    return 0;
}

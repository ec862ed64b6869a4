// Arbitrary interface descriptions served by a device, fetched in chunks and built into the
// endpoint tree.
//
// Input: [chunk size][description bytes...]. The first byte picks the device's chunk size
// (1 to 62 bytes per answer); the rest is what endpoint 0 serves.
//
// Invariants: a fetch ends; on success the device's request trailer is the CRC of exactly the
// bytes served; the tree does not depend on how the bytes were chunked (a second fetch in
// 61-byte chunks builds the same tree) and equals the tree built straight from the decoded text;
// functions alone have inputs or outputs, and nodes with children are never readable.
#include "common/clock.h"
#include "logging/debuglogger.h"
#include "odrive/crc.h"
#include "odrive/json_interface.h"
#include "odrive/odrive.h"
#include "odrive/odrive_packet.h"

#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant violated: %s\n", what);
        std::abort();
    }
}

// Serves `description` from endpoint 0 and answers nothing else with data.
class DescriptionDevice final : public rv::UsbBulkDevice
{
public:
    DescriptionDevice(QByteArray description, int chunkSize) : m_description(std::move(description)), m_chunk(chunkSize) {}

    bool open(std::uint16_t, std::uint16_t) override { return m_open = true; }
    bool isOpen() const override { return m_open; }
    int claimInterface(int) override { return 0; }
    int releaseInterface(int) override { return 0; }
    void close() override { m_open = false; }
    QString errorName(int) const override { return QStringLiteral("LIBUSB_ERROR_OTHER"); }

    int bulkTransfer(std::uint8_t endpoint, std::span<std::uint8_t> buffer, int &transferred, unsigned) override
    {
        transferred = 0;
        if (!(endpoint & 0x80)) {
            const auto request = rv::odrive_packet::parseRequest(
                QByteArrayView(reinterpret_cast<const char *>(buffer.data()), static_cast<qsizetype>(buffer.size())));
            check(request.has_value(), "request too short to parse");
            m_answer = QByteArray(2, '\0');
            if (request->endpointId == 0 && request->payload.size() == 4) {
                std::uint32_t offset = 0;
                std::memcpy(&offset, request->payload.constData(), 4);
                if (offset < static_cast<std::uint32_t>(m_description.size()))
                    m_answer += m_description.mid(static_cast<qsizetype>(offset), m_chunk);
            }
            transferred = static_cast<int>(buffer.size());
            return 0;
        }
        const auto n = std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(m_answer.size()));
        std::memcpy(buffer.data(), m_answer.constData(), n);
        transferred = static_cast<int>(n);
        return 0;
    }

private:
    QByteArray m_description;
    int m_chunk;
    QByteArray m_answer;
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
    rv::ODrive odrive(rv::DwLocalizations(true), std::make_unique<DescriptionDevice>(description, chunk));
    check(odrive.connect(), "connect");
    const auto result = rv::getJsonInterface(odrive);
    if (!result)
        return std::nullopt;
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

    const auto tree = fetch(description, chunk);
    const auto again = fetch(description, 61);
    check(tree.has_value() == again.has_value(), "success depends on the chunk size");
    if (!tree)
        return 0;
    check(*tree == *again, "tree depends on the chunk size");

    const auto decoded = rv::decodeInterfaceDescription(description);
    check(decoded.ok(), "fetched but does not decode");
    rv::Endpoint root(nullptr, 0, QString());
    rv::populateFromJson(nullptr, decoded.value(), root);
    check(render(root) == *tree, "fetched tree differs from the decoded one");
    return 0;
}

#include "board.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace rv::usbsim {

namespace {

// Real boards answer description requests with at most 61 bytes, so a host must advance its offset
// by what it actually received.
constexpr std::size_t kDescriptionChunk = 61;
constexpr int kFormat = 1;

} // namespace

Board::Board(std::shared_ptr<const Description> description, int64_t nowMs)
    : m_description(std::move(description))
    , m_values(*m_description)
    , m_motor(m_values)
{
    m_motor.boot(nowMs);
}

Reply Board::handle(const Request &request, int64_t nowMs)
{
    m_motor.advanceTo(nowMs);
    Reply reply;
    if (request.endpointId == 0) {
        reply.answer = readDescription(request);
        return reply;
    }
    // A request that does not carry this description's checksum is dropped without a word, as real
    // boards do; the host's IN transfer then runs into its time-out.
    if (request.trailer != m_description->crc())
        return reply;
    const EndpointInfo *info = m_description->byId(request.endpointId);
    if (!info)
        return reply;

    if (info->type == WireType::Function) {
        call(*info, nowMs);
        reply.changed = true;
        if (request.wantsAnswer)
            reply.answer.emplace();
        return reply;
    }

    uint64_t raw = 0;
    if (!request.payload.empty() && info->writable && rawFromPayload(info->type, request.payload, raw)) {
        m_values.setRaw(info->id, raw);
        m_motor.onWritten(info->id, nowMs);
        reply.changed = true;
    }
    if (request.wantsAnswer) {
        std::vector<uint8_t> bytes = bytesFromRaw(info->type, m_values.raw(info->id));
        bytes.resize(std::min<std::size_t>({bytes.size(), request.answerLength, kMaxAnswerData}));
        reply.answer = std::move(bytes);
    }
    return reply;
}

std::optional<std::vector<uint8_t>> Board::readDescription(const Request &request) const
{
    // Endpoint 0 is addressed with protocol version 1 as its trailer, never with the checksum:
    // the host cannot know the checksum before it has read the description.
    if (request.trailer != 1 || !request.wantsAnswer)
        return std::nullopt;
    const std::optional<uint32_t> offset = readU32(request.payload, 0);
    if (!offset)
        return std::nullopt;
    const QByteArray &text = m_description->bytes();
    const auto size = static_cast<std::size_t>(text.size());
    std::vector<uint8_t> chunk;
    if (*offset < size) {
        const std::size_t length = std::min({size - *offset, kDescriptionChunk, std::size_t(request.answerLength)});
        const auto *begin = reinterpret_cast<const uint8_t *>(text.constData()) + *offset;
        chunk.assign(begin, begin + length);
    }
    return chunk;
}

void Board::reboot(int64_t nowMs)
{
    // Gone from the bus for a moment; it comes back with its saved configuration, idle and at rest.
    constexpr int64_t kRebootMs = 600;
    m_awayUntilMs = nowMs + kRebootMs;
    ++m_bootCount;
    m_values.resetToFactory();
    m_values.loadConfiguration(m_savedConfiguration);
    m_motor.boot(m_awayUntilMs);
}

QJsonObject Board::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("format"), kFormat);
    object.insert(QStringLiteral("descriptionCrc"), m_description->crc());
    object.insert(QStringLiteral("values"), m_values.changedToJson());
    object.insert(QStringLiteral("savedConfiguration"),
                  EndpointValues::rawMapToJson(*m_description, m_savedConfiguration));
    object.insert(QStringLiteral("motor"), m_motor.state().toJson());
    object.insert(QStringLiteral("awayUntilMs"), static_cast<double>(m_awayUntilMs));
    object.insert(QStringLiteral("inDfu"), m_inDfu);
    object.insert(QStringLiteral("bootCount"), static_cast<double>(m_bootCount));
    return object;
}

bool Board::restore(const QJsonObject &saved)
{
    if (saved.value(QStringLiteral("format")).toInt() != kFormat
        || saved.value(QStringLiteral("descriptionCrc")).toInt(-1) != m_description->crc())
        return false;
    m_values.resetToFactory();
    m_values.applyJson(saved.value(QStringLiteral("values")).toObject());
    m_savedConfiguration = EndpointValues::rawMapFromJson(
        *m_description, saved.value(QStringLiteral("savedConfiguration")).toObject());
    m_motor.restore(MotionState::fromJson(saved.value(QStringLiteral("motor")).toObject()));
    const double away = saved.value(QStringLiteral("awayUntilMs")).toDouble(0.0);
    m_awayUntilMs = std::isfinite(away) && std::fabs(away) < 0x1p62 ? static_cast<int64_t>(away) : 0;
    m_inDfu = saved.value(QStringLiteral("inDfu")).toBool(false);
    const double boots = saved.value(QStringLiteral("bootCount")).toDouble(0.0);
    m_bootCount = boots >= 0 && boots < 0x1p53 ? static_cast<uint64_t>(boots) : 0;
    return true;
}

} // namespace rv::usbsim

/*
 * Turns the block written to the data-log configuration register into a DataLogConfig.
 * parseDataLogConfig reads the six-byte header, checks the lead-in, the rate codes and that the
 * length matches the two counts, then reads each id group through readGroup. readGroup accepts an
 * id only when dataLogSignalWidth gives exactly that group's width. Last, the config is refused
 * when its packets would exceed the asynchronous payload limit.
 */
#include "datalog_config.h"

#include "datalog_signals.h"
#include "wire.h"

namespace rv::sim {

namespace {

constexpr std::uint16_t kLeadIn = 0x07FE;
constexpr int kTimestampBytes = 4;
constexpr int kTrailerBytes = 2;

bool readGroup(WireReader &reader, int count, int width, std::vector<std::uint16_t> &ids)
{
    for (int i = 0; i < count; ++i) {
        const auto id = reader.u16();
        if (!id || dataLogSignalWidth(*id) != width)
            return false;
        ids.push_back(*id);
    }
    return true;
}

} // namespace

int DataLogConfig::payloadBytes() const
{
    // Three 16-bit signals and one 32-bit signal give 4 + 16·2·3 + 4·1 + 2 = 106 bytes.
    return kTimestampBytes + kSamplesPerPacket * 2 * static_cast<int>(ids16.size())
         + 4 * static_cast<int>(ids32.size()) + kTrailerBytes;
}

std::optional<DataLogConfig> parseDataLogConfig(const QByteArray &block)
{
    WireReader reader(block);
    const auto leadIn = reader.u16();
    const auto rate16 = reader.u8();
    const auto count16 = reader.u8();
    const auto rate32 = reader.u8();
    const auto count32 = reader.u8();
    if (!leadIn || !rate16 || !count16 || !rate32 || !count32)
        return std::nullopt;
    if (*leadIn != kLeadIn || *rate16 != kRateCode16 || *rate32 != kRateCode32)
        return std::nullopt;
    const int signalCount = *count16 + *count32;
    // Two bytes per id plus the one-byte mark: counts 3 and 1 need exactly 9 bytes after the
    // header.
    if (signalCount == 0 || reader.remaining() != 2 * signalCount + 1)
        return std::nullopt;

    DataLogConfig config;
    if (!readGroup(reader, *count16, 16, config.ids16) || !readGroup(reader, *count32, 32, config.ids32))
        return std::nullopt;
    const auto mark = reader.u8();
    if (!mark)
        return std::nullopt;
    config.mark = *mark;
    if (config.payloadBytes() > kMaxDataLogPayloadBytes)
        return std::nullopt;
    return config;
}

} // namespace rv::sim

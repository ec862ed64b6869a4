#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace rv::sim {

// What the host asked the board to sample, from the block it writes to the data-log
// configuration register:
//   0xFE 0x07, rate code of the 16-bit group, count, rate code of the 32-bit group, count,
//   the 16-bit signals' ids, the 32-bit signals' ids (2 bytes each, little-endian, motor bit set),
//   and a one-byte mark.
struct DataLogConfig
{
    std::vector<std::uint16_t> ids16;
    std::vector<std::uint16_t> ids32;
    std::uint8_t mark = 0;

    // A packet's payload: timestamp, 16 samples (the 32-bit group in the last), trailer.
    int payloadBytes() const;
    bool operator==(const DataLogConfig &) const = default;
};

constexpr int kSamplesPerPacket = 16;
// The board streams one packet in one asynchronous payload, which it announces as 2048 bytes.
constexpr int kMaxDataLogPayloadBytes = 2048;
// The only layout a packet has room for: the 16-bit group in every sample, the 32-bit group in
// every sixteenth.
constexpr int kRateCode16 = 7;
constexpr int kRateCode32 = 15;

// Nothing for a block the board cannot stream: wrong lead-in or rate codes, counts that do not
// match its length, no signal at all, an id the board does not sample or that sits in the
// wrong group, or packets too long for the asynchronous payload.
std::optional<DataLogConfig> parseDataLogConfig(const QByteArray &block);

} // namespace rv::sim

// Arbitrary data-log payloads through the decoder, under arbitrary configurations.
//
// Input: [n][n little-endian 16-bit ids][payload...]. n is taken modulo 16, so configurations
// range from empty to longer than the program ever sends, with any type bits (16-bit, 32-bit and
// the types the decoder must skip). The payload is decoded twice into the same list, whole and
// without its last byte, as packets follow each other in the Motor.
//
// After every decode: an error leaves no samples; a success has exactly the sample shapes the
// 16-sample cycle gives, and its samples account for every payload byte. The CSV lines of the
// samples are built too, so odd values (NaN, infinities) go through the text form.
#include "fuzz_check.h"
#include "logging/datalog_codec.h"
#include "logging/datalogger.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using rv::fuzz::check;

// Dividing by the motor bits gives infinities and NaN for ids without them.
double transform(int id, std::int64_t raw)
{
    return static_cast<double>(raw) / static_cast<double>(id & 7);
}

void decodeAndCheck(const QList<int> &config, QByteArrayView payload, rv::DataLogSamples &samples)
{
    qsizetype n16 = 0;
    qsizetype n32 = 0;
    for (int id : config) {
        n16 += (id & rv::kDataLogTypeMask) == rv::kDataLogType16;
        n32 += (id & rv::kDataLogTypeMask) == rv::kDataLogType32;
    }
    const QString error = rv::decodeDataLogPacketInto(config, payload, transform, samples);
    if (!error.isEmpty()) {
        check(samples.empty(), "samples kept after an error");
        return;
    }
    qsizetype consumed = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const bool withLong = i % rv::kDataLogSamplesPer32 == rv::kDataLogSamplesPer32 - 1;
        const qsizetype expected = n16 + (withLong ? n32 : 0);
        check(static_cast<qsizetype>(samples[i].size()) == expected, "sample shape");
        consumed += 2 * n16 + (withLong ? 4 * n32 : 0);
    }
    check(consumed == payload.size(), "payload bytes not accounted for");

    QByteArray rows;
    rv::DataLogger::appendRows(samples, rows);
    check(rows.count("\r\n") == static_cast<qsizetype>(samples.size()), "one line per sample");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t n = data[0] % 16;
    if (size < 1 + 2 * n)
        return 0;
    QList<int> config;
    for (std::size_t i = 0; i < n; ++i)
        config << (data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    const auto *payload = reinterpret_cast<const char *>(data + 1 + 2 * n);
    const auto length = static_cast<qsizetype>(size - 1 - 2 * n);

    rv::DataLogSamples samples;
    decodeAndCheck(config, QByteArrayView(payload, length), samples);
    if (length > 0)
        decodeAndCheck(config, QByteArrayView(payload, length - 1), samples);

    const auto block = rv::buildConfigBlock(config, static_cast<int>(size));
    check(block.block.isEmpty() == config.isEmpty(), "block for a non-empty list");
    if (!config.isEmpty())
        check(block.block.size() == 7 + 2 * config.size(), "block length");
    return 0;
}

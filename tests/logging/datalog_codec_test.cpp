/*
 * Tests the data-log codec at three levels: the signal name table, the configuration block built
 * from a list of signal ids, and the decoding of packet payloads into per-sample value lists. The
 * helpers build payloads byte by byte in little-endian order, and `fixedPayload` reproduces the
 * packet shape of the fixed configuration, where each sample has eight 16-bit values and every
 * sixteenth sample also has a 32-bit position. `Recorder` stands in for the unit conversion and
 * records each call, so a test can check both which raw value reached which id and that a rejected
 * packet converted nothing.
 */
#include "logging/datalog_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

using rv::DataLogSamples;

namespace {

// Each int keeps only its low byte once cast to `char`, so the list is written as plain byte
// values such as 0xD1.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Low byte first. Masking the two's-complement int also works for negatives: -1 gives 0xFF 0xFF,
// and -32768 gives 0x00 0x80.
void putS16(QByteArray &out, int v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

void putS32(QByteArray &out, std::int32_t v)
{
    // The cast to unsigned keeps the right shifts well defined for negative values, so INT32_MIN
    // comes out as 00 00 00 80.
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((u >> shift) & 0xFF));
}

// A conversion that keeps both inputs visible in its result and records its calls.
struct Recorder
{
    std::vector<std::pair<int, std::int64_t>> calls;
    rv::DataLogTransform fn()
    {
        // Capturing `this` ties the returned transform to the recorder, so the recorder must
        // outlive every decode that uses it.
        return [this](int id, std::int64_t raw) {
            calls.emplace_back(id, raw);
            // With the id in the millions and the raw value added, a single number shows both
            // inputs. For example, id 2000 and raw -40 give 1999999960.
            return static_cast<double>(id) * 1e6 + static_cast<double>(raw);
        };
    }
};

double encoded(int id, std::int64_t raw)
{
    // Has to match the formula in `Recorder::fn` so that expected values line up with what the
    // decoder produced through the recorder.
    return static_cast<double>(id) * 1e6 + static_cast<double>(raw);
}

// A payload of `count` samples of the fixed configuration: sample s carries the 16-bit values
// s*10 - 40 + i (so some are negative), and every sixteenth sample the position -100000 - s.
QByteArray fixedPayload(int count)
{
    // Each plain sample takes 16 bytes and each sixteenth sample takes 20. Sixteen samples come to
    // 15*16 + 20 = 260 bytes, and three come to 48.
    QByteArray out;
    for (int s = 0; s < count; ++s) {
        for (int i = 0; i < 8; ++i)
            putS16(out, s * 10 - 40 + i);
        if (s % 16 == 15)
            putS32(out, -100000 - s);
    }
    return out;
}

std::vector<std::size_t> sizesOf(const DataLogSamples &samples)
{
    std::vector<std::size_t> out;
    for (const auto &s : samples)
        out.push_back(s.size());
    return out;
}

} // namespace

TEST(DataLogSignals, namesFollowTheTableAndUnknownIdsHaveNone)
{
    // Ids that are not in the table, including 0, a negative id and neighbours of known ids such
    // as 2001, must give an empty name rather than a guess.
    const std::vector<std::pair<int, QString>> cases{
        {88, "Speed"},       {152, "SpeedRef"},      {2000, "IA"},          {2384, "IQRef"},
        {2648, "Position"},  {2768, "EElAngle"},     {2832, "ESpeed"},      {3600, "StoBemfBeta"},
        {2001, ""},          {72, ""},               {0, ""},               {-2000, ""},
    };
    for (const auto &[id, name] : cases)
        EXPECT_EQ(rv::signalName(id), name) << id;

    // Starting at -1 lets the first table entry pass, and every later id must be strictly larger,
    // so duplicate ids fail as well.
    int previous = -1;
    for (const auto &s : rv::dataLogSignals()) {
        EXPECT_LT(previous, s.id) << "table order";
        previous = s.id;
    }
}

TEST(DataLogConfigBlock, fixedNineSignalsGiveTheTwentyFiveByteBlockEndingInTheMarksLowByte)
{
    const QByteArray ids16 = bytes({0xD1, 0x07, 0x11, 0x08, 0xD1, 0x08, 0x51, 0x09,
                                    0x11, 0x09, 0x91, 0x09, 0xD1, 0x0A, 0x11, 0x0B});
    const QByteArray ids32 = bytes({0x59, 0x0A});
    // Only the low byte of the mark ends the block. Both 1 and 257 give 0x01, and 0x1FF gives
    // 0xFF, while everything before that byte does not depend on the mark.
    for (const auto &[mark, markByte] : std::vector<std::pair<int, int>>{{1, 0x01}, {2, 0x02}, {257, 0x01}, {0x1FF, 0xFF}}) {
        const auto cfg = rv::buildConfigBlock(rv::fixedDataLogConfig(), mark);
        EXPECT_EQ(cfg.block, bytes({0xFE, 0x07, 0x07, 0x08, 0x0F, 0x01}) + ids16 + ids32 + bytes({markByte})) << mark;
        // The 25 bytes are six leading bytes, eight 16-bit ids at two bytes each and one 32-bit id
        // at two bytes, followed by the mark byte.
        EXPECT_EQ(cfg.block.size(), 25);
        EXPECT_EQ(cfg.ids16Bytes, ids16);
        EXPECT_EQ(cfg.ids32Bytes, ids32);
    }
}

TEST(DataLogConfigBlock, groupsFollowTheTypeBitsInListOrderAndRatesAreUsedAsGiven)
{
    // Position before a current, an 8-bit register (72) and a speed: every non-16-bit id goes to
    // the second group, in list order.
    const auto cfg = rv::buildConfigBlock({2648, 2000, 72, 88, 2064}, 3, 5, 9);
    EXPECT_EQ(cfg.ids16Bytes, bytes({0xD1, 0x07, 0x11, 0x08}));
    EXPECT_EQ(cfg.ids32Bytes, bytes({0x59, 0x0A, 0x49, 0x00, 0x59, 0x00}));
    // The rates 5 and 9 appear in the block exactly as they were passed, and the final byte is the
    // mark 3.
    EXPECT_EQ(cfg.block, bytes({0xFE, 0x07, 5, 2, 9, 3}) + cfg.ids16Bytes + cfg.ids32Bytes + bytes({3}));
}

TEST(DataLogConfigBlock, emptyListGivesNothingToSend)
{
    // An empty signal list gives an empty block instead of a header with no ids.
    const auto cfg = rv::buildConfigBlock({}, 1);
    EXPECT_TRUE(cfg.block.isEmpty());
    EXPECT_TRUE(cfg.ids16Bytes.isEmpty());
    EXPECT_TRUE(cfg.ids32Bytes.isEmpty());
}

TEST(DataLogDecoder, sixteenSamplesCarryThePositionInTheLastOneWithSignsAndByteOrderKept)
{
    const QByteArray payload = fixedPayload(16);
    // 15 samples of 16 bytes plus one of 20 bytes.
    ASSERT_EQ(payload.size(), 260);
    Recorder rec;
    const auto result = rv::decodeDataLogPacket(rv::fixedDataLogConfig(), payload, rec.fn());
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(result.samples.size(), 16u);

    const QList<int> &cfg = rv::fixedDataLogConfig();
    for (int s = 0; s < 16; ++s) {
        const auto &sample = result.samples[static_cast<std::size_t>(s)];
        ASSERT_EQ(sample.size(), s == 15 ? 9u : 8u) << s;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(sample[static_cast<std::size_t>(i)], encoded(cfg[i], s * 10 - 40 + i)) << s << "/" << i;
    }
    EXPECT_EQ(result.samples[15][8], encoded(2648, -100015));
    // The transform is called once per value: 8 for each of the 16 samples, plus 1 for the single
    // position.
    EXPECT_EQ(rec.calls.size(), 16u * 8 + 1);
    EXPECT_EQ(rec.calls.back(), (std::pair<int, std::int64_t>{2648, -100015}));
}

TEST(DataLogDecoder, extremesOfBothWidthsReadAsSignedLittleEndian)
{
    QByteArray payload;
    for (int s = 0; s < 15; ++s)
        putS16(payload, s == 0 ? -32768 : 32767);
    putS16(payload, -1);
    putS32(payload, INT32_MIN);
    // Passing an empty transform leaves the raw signed values as they were, so the extremes can be
    // compared directly as doubles.
    const auto result = rv::decodeDataLogPacket({2000, 2648}, payload, {});
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(result.samples.size(), 16u);
    EXPECT_EQ(result.samples[0], (rv::DataLogSample{-32768.0}));
    EXPECT_EQ(result.samples[1], (rv::DataLogSample{32767.0}));
    // The position comes after the 16-bit value in the last sample, which is how -1 and INT32_MIN
    // share one sample.
    EXPECT_EQ(result.samples[15], (rv::DataLogSample{-1.0, -2147483648.0}));
}

TEST(DataLogDecoder, sampleShapesFollowTheSixteenSampleCycleOfEachPacket)
{
    struct Case
    {
        int samples;
        std::vector<std::size_t> withPosition; // indexes of 9-value samples
    };
    const std::vector<Case> cases{
        {0, {}}, {1, {}}, {3, {}}, {15, {}}, {16, {15}}, {17, {15}}, {32, {15, 31}}, {40, {15, 31}},
    };
    for (const auto &c : cases) {
        const auto result = rv::decodeDataLogPacket(rv::fixedDataLogConfig(), fixedPayload(c.samples), {});
        ASSERT_TRUE(result.ok()) << c.samples << ": " << result.error.toStdString();
        ASSERT_EQ(result.samples.size(), static_cast<std::size_t>(c.samples));
        std::vector<std::size_t> nines;
        for (std::size_t i = 0; i < result.samples.size(); ++i) {
            EXPECT_TRUE(result.samples[i].size() == 8 || result.samples[i].size() == 9);
            if (result.samples[i].size() == 9)
                nines.push_back(i);
        }
        EXPECT_EQ(nines, c.withPosition) << c.samples;
    }
    // A 3-sample packet has no position, so it is 3*16 bytes.
    EXPECT_EQ(fixedPayload(3).size(), 48);
}

TEST(DataLogDecoder, counterRestartsWithEveryPacket)
{
    // Two packets of 15 samples: had the counter carried over, the second packet's first sample
    // would expect a position and the packet would no longer fit.
    DataLogSamples samples;
    // Each 15-sample packet is 240 bytes. If the cycle carried over, the next packet's first
    // sample would be cycle index 15 and need 20 bytes, so the 240 bytes would no longer divide
    // into samples.
    for (int packet = 0; packet < 3; ++packet) {
        const QString error = rv::decodeDataLogPacketInto(rv::fixedDataLogConfig(), fixedPayload(15), {}, samples);
        ASSERT_TRUE(error.isEmpty()) << packet << ": " << error.toStdString();
        EXPECT_EQ(sizesOf(samples), std::vector<std::size_t>(15, 8u)) << packet;
    }
    // After three packets, a fresh 16-sample packet still places the position in its own sample
    // 15, so the cycle restarted again.
    const QString error = rv::decodeDataLogPacketInto(rv::fixedDataLogConfig(), fixedPayload(16), {}, samples);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(samples.back().size(), 9u);
}

TEST(DataLogDecoder, payloadEndingInsideASampleDropsTheWholePacketWithoutConverting)
{
    // Sample boundaries of the fixed payload lie at multiples of 16 up to 240, then 260, then 276.
    // Each size falls inside a sample: 256 and 259 fall inside the 20-byte sample 15, and 261 and
    // 275 fall inside sample 16.
    const std::vector<int> sizes{1, 8, 15, 47, 49, 255, 256, 257, 259, 261, 275};
    for (int size : sizes) {
        QByteArray payload = fixedPayload(40).left(size);
        ASSERT_EQ(payload.size(), size);
        Recorder rec;
        // The list is seeded with older samples to show that a failed decode clears it rather than
        // keeping stale rows.
        DataLogSamples samples = {{1.0}, {2.0}}; // a previous packet's samples
        const QString error = rv::decodeDataLogPacketInto(rv::fixedDataLogConfig(), payload, rec.fn(), samples);
        EXPECT_FALSE(error.isEmpty()) << size;
        // The error text has to name the payload size so the log shows what was received.
        EXPECT_TRUE(error.contains(QString::number(size))) << error.toStdString();
        EXPECT_TRUE(samples.empty()) << size;
        EXPECT_TRUE(rec.calls.empty()) << size;
    }
}

TEST(DataLogDecoder, idsOfOtherTypesAreSkippedAndGroupsKeepConfigurationOrder)
{
    // 16-bit: IQ then IA; 32-bit: Position then Speed; 72 (8-bit) and 6568 (raw) are skipped.
    const QList<int> cfg{2648, 72, 2256, 88, 6568, 2000};
    QByteArray payload;
    for (int s = 0; s < 16; ++s) {
        putS16(payload, 100 + s);
        putS16(payload, -100 - s);
        if (s == 15) {
            putS32(payload, 70000);
            putS32(payload, -5);
        }
    }
    Recorder rec;
    const auto result = rv::decodeDataLogPacket(cfg, payload, rec.fn());
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(result.samples.size(), 16u);
    EXPECT_EQ(result.samples[0], (rv::DataLogSample{encoded(2256, 100), encoded(2000, -100)}));
    EXPECT_EQ(result.samples[15], (rv::DataLogSample{encoded(2256, 115), encoded(2000, -115), encoded(2648, 70000),
                                                     encoded(88, -5)}));
}

TEST(DataLogDecoder, configurationsWithoutASixteenBitGroup)
{
    // Only 32-bit signals: fifteen empty samples, then one with the values.
    QByteArray payload;
    // A lone 32-bit signal still follows the 16-sample cycle, so 4 bytes decode into 15 empty
    // samples and then {9.0}.
    putS32(payload, 9);
    auto result = rv::decodeDataLogPacket({2648}, payload, {});
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(result.samples.size(), 16u);
    EXPECT_TRUE(result.samples[14].empty());
    EXPECT_EQ(result.samples[15], (rv::DataLogSample{9.0}));

    // Nothing decodable configured: only an empty payload makes sense.
    EXPECT_TRUE(rv::decodeDataLogPacket({72}, QByteArray(), {}).ok());
    // With nothing decodable, any non-empty payload is an error, and the result has no samples.
    result = rv::decodeDataLogPacket({72}, QByteArray(4, '\0'), {});
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.samples.empty());
    EXPECT_FALSE(rv::decodeDataLogPacket({}, QByteArray(2, '\0'), {}).ok());
}

TEST(DataLogDecoder, reusedListTakesTheNewPacketsShape)
{
    DataLogSamples samples;
    ASSERT_TRUE(rv::decodeDataLogPacketInto(rv::fixedDataLogConfig(), fixedPayload(32), {}, samples).isEmpty());
    // The second decode replaces the 32 earlier samples rather than appending to them. Sample 2's
    // first value is 2*10 - 40 + 0 = -20, with no transform applied.
    ASSERT_TRUE(rv::decodeDataLogPacketInto(rv::fixedDataLogConfig(), fixedPayload(3), {}, samples).isEmpty());
    EXPECT_EQ(sizesOf(samples), (std::vector<std::size_t>{8, 8, 8}));
    EXPECT_EQ(samples[2][0], 20.0 - 40.0);
}

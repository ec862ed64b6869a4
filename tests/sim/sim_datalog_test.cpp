// The data log: configuration blocks, packet layout, pacing by the sim clock, sample continuity,
// signal values and the end of a stream when the host falls silent.
#include "board_registers.h"
#include "sim_test_support.h"

#include <cmath>
#include <numbers>

using namespace rv::sim;
using namespace rv::sim::test;

namespace {

// Advances in uneven strides, so pacing that depended on how time is handed in would show, and
// PINGs every 2 s as the host does.
void advanceUnevenly(Bench &bench, std::int64_t untilMs)
{
    // PINGs are stamped with the sim time they are sent at. Runs longer than the silent-host
    // timeout (the 48 s case) would otherwise end their stream.
    std::int64_t pingedAt = bench.motor.timeMs();
    for (int i = 0; bench.motor.timeMs() < untilMs; ++i) {
        // advance takes an absolute time. Strides are 1 + (i*7) % 23 ms, that is 1, 8, 15, 22, 6,
        // … up to 23 ms, clamped by min so the last step lands exactly on untilMs.
        bench.motor.advance(std::min(untilMs, bench.motor.timeMs() + 1 + (i * 7) % 23));
        if (bench.motor.timeMs() - pingedAt >= 2000) {
            pingedAt = bench.motor.timeMs();
            bench.board.receive(rv::aspep::hostPing(), pingedAt);
        }
    }
}

// Stops at the first packet that fails to decode and records a test failure. The shorter result
// then fails the callers' size checks instead of hiding the rest.
std::vector<DataLogPacket> decodeAll(const std::vector<QByteArray> &packets, std::size_t count16, std::size_t count32)
{
    std::vector<DataLogPacket> out;
    for (const QByteArray &packet : packets) {
        auto decoded = decodeDataLogPacket(packet, count16, count32);
        if (!decoded) {
            ADD_FAILURE() << "not a data-log packet of this layout: " << packet.left(16).toHex(' ').toStdString();
            return out;
        }
        out.push_back(*decoded);
    }
    return out;
}

// A motor turning steadily at 100 rpm at the output (600 at the motor) from `settledMs` on.
void runSteadily(Bench &bench, std::int64_t settledMs)
{
    // writeRaw returns the MCP status; 0 is acceptance, and refused blocks return 10 in the tests
    // below. The motor starts at 0 ms and the sim clock is moved to settledMs so the speed has
    // settled before logging starts.
    ASSERT_EQ(bench.writeRaw(reg::kSpeedRamp, speedRampBlock(host::speedTarget(100), 100), 0), 0);
    ASSERT_EQ(bench.startMotor(0), 0);
    bench.motor.advance(settledMs);
}

} // namespace

// Each case uses a fresh Bench at the default rate. 32 ms at one sample per ms is 32 samples,
// which is two packets of 16.
TEST(SimDataLog, acceptedConfigurationsStreamPacketsOfTheirLayout)
{
    struct Case
    {
        const char *name;
        // Signal ids are listed per group in the order they appear in the block and in each
        // sample.
        std::vector<int> ids16, ids32;
    };
    const Case cases[] = {
        {"the program's nine signals", kNine16, kNine32},
        {"position only", {}, {2649}},
        {"speeds and voltages", {2513, 2577, 3281}, {89, 153}},
        {"the largest packet that fits 2048 bytes", std::vector<int>(63, 2001), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        // The last argument of dataLogBlock is the trailer, and every packet of that configuration
        // ends with it.
        ASSERT_EQ(bench.writeRaw(reg::kDataLogConfig, dataLogBlock(c.ids16, c.ids32, 9), 0), 0);
        EXPECT_TRUE(bench.board.dataLog().streaming());
        bench.motor.advance(32);
        ASSERT_EQ(bench.dataLog.size(), 2u);
        const auto packets = decodeAll(bench.dataLog, c.ids16.size(), c.ids32.size());
        ASSERT_EQ(packets.size(), 2u);
        for (const DataLogPacket &packet : packets) {
            EXPECT_EQ(packet.trailer, 9);
            // The 16-bit signals are in all 16 samples. The 32-bit signals appear only in the last
            // sample (k == 15), once per packet.
            for (int k = 0; k < 16; ++k)
                EXPECT_EQ(packet.samples[k].size(), c.ids16.size() + (k == 15 ? c.ids32.size() : 0));
        }
    }
}

TEST(SimDataLog, aBlockTheBoardCannotStreamIsRefusedAndTheRunningStreamGoesOn)
{
    // The valid nine-signal configuration with trailer 1. It runs throughout, and every refused
    // block below is compared against it.
    const QByteArray nine = dataLogBlock(kNine16, kNine32, 1);
    // Copies the valid block with one byte overwritten, so each case differs from an accepted
    // block in just that byte.
    auto changed = [&](int index, int value) {
        QByteArray block = nine;
        block[index] = static_cast<char>(value);
        return block;
    };
    struct Case
    {
        const char *name;
        QByteArray block;
    };
    const Case cases[] = {
        {"empty", {}},
        {"the lead-in alone", bytes({0xFE, 0x07})},
        {"wrong lead-in", changed(0, 0xFF)},
        {"16-bit rate code other than 7", changed(2, 6)},
        {"32-bit rate code other than 15", changed(4, 7)},
        {"one id fewer than counted", nine.left(6) + nine.mid(8)},
        {"a byte more than counted", nine + bytes({0})},
        {"no signal at all", bytes({0xFE, 0x07, 7, 0, 15, 0, 1})},
        {"an id without the motor bit", dataLogBlock({2000}, {}, 1)},
        {"another motor's id", dataLogBlock({2002}, {}, 1)},
        {"a register that is not a signal", dataLogBlock({1425}, {}, 1)},
        {"a 16-bit signal in the 32-bit group", dataLogBlock({}, {2001}, 1)},
        {"a 32-bit signal in the 16-bit group", dataLogBlock({2649}, {}, 1)},
        {"packets longer than 2048 bytes", dataLogBlock(std::vector<int>(64, 2001), {}, 1)},
    };
    // The board streams this first configuration before any bad block arrives, so the test can
    // check that a refusal leaves a running stream alone.
    Bench bench;
    ASSERT_EQ(bench.writeRaw(reg::kDataLogConfig, nine, 0), 0);
    std::int64_t t = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cases are 100 ms apart. After the 14 cases t is 1400, and at one sample per ms that
        // equals the sample count checked below.
        t += 100;
        // 10 is the refusal status. The register must still hold the valid block afterwards, so a
        // refused write changes nothing stored.
        EXPECT_EQ(bench.writeRaw(reg::kDataLogConfig, c.block, t), 10);
        EXPECT_EQ(bench.motor.registers().bytes(reg::kDataLogConfig), nine) << "nothing stored";
        EXPECT_TRUE(bench.board.dataLog().streaming());
    }
    // The first configuration's stream was never restarted: its samples ran on throughout.
    EXPECT_EQ(bench.board.dataLog().samplesTaken(), t);
    const auto packets = decodeAll(bench.dataLog, kNine16.size(), kNine32.size());
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.back().trailer, 1);
    // Timestamps run on from 0 without a break: packet n starts at n × 16 × 1000 µs. A restarted
    // stream would begin again at 0, as the silent-host test shows.
    EXPECT_EQ(packets.back().timestamp, (packets.size() - 1) * 16 * 1000);
}

TEST(SimDataLog, samplesArePacedByTheSimClockAtExactlyTheConfiguredRate)
{
    struct Case
    {
        int rate;
        int seconds;
        std::vector<int> ids16, ids32;
    };
    const Case cases[] = {
        {1000, 2, kNine16, kNine32},
        {5500, 4, kNine16, kNine32}, // a 921600-baud line's worth
        {333, 3, {2257}, {}},        // 999 samples: the last 7 still wait for their packet
        {1, 48, {}, {2649}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        Bench bench;
        bench.motor.setDataLogRate(c.rate);
        // The configuration comes at 7 ms, not 0, so the timestamps are seen to count from the
        // configuration and not from sim time zero.
        const std::int64_t configuredAt = 7;
        bench.motor.advance(configuredAt);
        ASSERT_EQ(bench.writeRaw(reg::kDataLogConfig, dataLogBlock(c.ids16, c.ids32, 0x5A), configuredAt), 0);
        const std::int64_t end = configuredAt + 1000LL * c.seconds;
        advanceUnevenly(bench, end);

        // For example, 333 × 3 = 999 samples gives 62 packets (999 / 16) with 7 samples buffered
        // (999 % 16). 5500 × 4 = 22000 gives 1375 packets with none left over.
        const std::int64_t expected = static_cast<std::int64_t>(c.rate) * c.seconds;
        EXPECT_EQ(bench.board.dataLog().samplesTaken(), expected);
        EXPECT_EQ(static_cast<std::int64_t>(bench.dataLog.size()), expected / 16);
        EXPECT_EQ(bench.board.dataLog().bufferedSamples(), expected % 16);
        const auto packets = decodeAll(bench.dataLog, c.ids16.size(), c.ids32.size());
        ASSERT_EQ(packets.size(), bench.dataLog.size());
        for (std::size_t p = 0; p < packets.size(); ++p) {
            // Microseconds from the configuration to the start of the packet's first sample period.
            ASSERT_EQ(packets[p].timestamp, static_cast<std::uint32_t>(p * 16 * 1'000'000 / c.rate)) << p;
            ASSERT_EQ(packets[p].trailer, 0x5A);
        }
    }
}

TEST(SimDataLog, noSampleIsLostOrRepeatedAcrossPacketsHoweverTheClockIsStepped)
{
    // 777 samples/s does not divide a millisecond evenly, so sample periods fall between clock
    // steps.
    for (int rate : {1000, 777, 5500}) {
        SCOPED_TRACE(rate);
        Bench bench;
        bench.motor.setDataLogRate(rate);
        runSteadily(bench, 1000);
        // Logging starts at 1000 ms, once the steady speed is reached, and is checked over the
        // next 2 s.
        ASSERT_EQ(bench.writeRaw(reg::kDataLogConfig, dataLogBlock(kNine16, kNine32, 1), 1000), 0);
        advanceUnevenly(bench, 3000);
        const auto packets = decodeAll(bench.dataLog, kNine16.size(), kNine32.size());
        // 2 s of samples in packets of 16. At 777 that is 1554 / 16 = 97 packets.
        ASSERT_EQ(static_cast<std::int64_t>(packets.size()), 2 * rate / 16);

        // 600 rpm with 21 pole pairs: the electrical angle moves the same step every sample,
        // across packet boundaries too, and the position the same step every 16th sample.
        const double anglePerSample = 600.0 / 60 * 21 * 65536 / rate;
        // At 1000 samples/s: 10 rev/s × 21 × 65536 / 1000 = 13762.56 angle counts per sample, and
        // 10 × 65536 × 16 / 1000 = 10485.76 position counts per packet.
        const double positionPerPacket = 600.0 / 60 * 65536 * 16 / rate;
        // Seeded from the very first sample. The first flag skips the comparison for that sample
        // only.
        std::int32_t lastAngle = packets[0].samples[0][6];
        bool first = true;
        for (std::size_t p = 0; p < packets.size(); ++p) {
            for (const auto &sample : packets[p].samples) {
                EXPECT_EQ(sample[7], 100) << "ESpeed, speed counts";
                if (!first) {
                    // The difference is narrowed through uint16 to int16, so a wrap of the 16-bit
                    // angle past its top still yields the small forward step.
                    const auto step = static_cast<std::int16_t>(static_cast<std::uint16_t>(sample[6] - lastAngle));
                    ASSERT_NEAR(step, anglePerSample, 1.5) << "packet " << p;
                }
                first = false;
                lastAngle = sample[6];
            }
            if (p > 0) {
                // Position is a 32-bit signal, so only sample 15 of each packet carries it.
                ASSERT_NEAR(packets[p].samples[15][8] - packets[p - 1].samples[15][8], positionPerPacket, 1.5);
            }
        }

        // One big step of the clock gives the very same packets.
        Bench once;
        // Identical setup, but the clock moves to 3000 in one call. Byte-equal packets show pacing
        // does not depend on how the clock is stepped.
        once.motor.setDataLogRate(rate);
        runSteadily(once, 1000);
        ASSERT_EQ(once.writeRaw(reg::kDataLogConfig, dataLogBlock(kNine16, kNine32, 1), 1000), 0);
        once.motor.advance(3000);
        EXPECT_EQ(once.dataLog, bench.dataLog);
    }
}

TEST(SimDataLog, phaseCurrentsTurnWithTheElectricalAngleAtTheQCurrentsAmplitude)
{
    Bench bench;
    ASSERT_EQ(bench.startMotor(0), 0);
    // The motor starts at 0 ms with a torque target of 1.0 at the output. The clock moves to 200
    // ms before logging so the current has settled.
    ASSERT_EQ(bench.writeRaw(reg::kTorqueRamp, torqueRampBlock(host::torqueTarget(1.0), 50), 0), 0);
    bench.motor.advance(200);
    ASSERT_EQ(bench.writeRaw(reg::kDataLogConfig, dataLogBlock(kNine16, kNine32, 1), 200), 0);
    // 64 ms at the default rate is 64 samples, which is four packets.
    bench.motor.advance(264);
    const auto packets = decodeAll(bench.dataLog, kNine16.size(), kNine32.size());
    ASSERT_EQ(packets.size(), 4u);

    int lowest = 0, highest = 0;
    for (const auto &packet : packets) {
        for (const auto &s : packet.samples) {
            // Fields are read by position in the nine-signal layout: currents in 0–5, the
            // electrical angle in 6.
            const double ia = s[0], ib = s[1], iq = s[2], iqRef = s[3], id = s[4], idRef = s[5];
            EXPECT_NEAR(iq, iqRef, 2);
            EXPECT_EQ(id, 0);
            EXPECT_EQ(idRef, 0);
            // Back to the stator frame: alpha = A, beta = (A + 2B) / √3; the current vector has the
            // q-current's length and leads the electrical angle by a quarter turn.
            const double alpha = ia, beta = (ia + 2 * ib) / std::sqrt(3.0);
            EXPECT_NEAR(std::hypot(alpha, beta), iq, 2.5);
            // The 16-bit electrical angle is scaled so that 32768 counts make π.
            const double angle = s[6] * std::numbers::pi / 32768;
            // remainder folds the difference into [-π, π], so a wrap of either atan2 or the angle
            // does not show up as an error of 2π.
            const double lead = std::remainder(std::atan2(beta, alpha) - angle, 2 * std::numbers::pi);
            EXPECT_NEAR(lead, std::numbers::pi / 2, 0.02);
            lowest = std::min(lowest, s[0]);
            highest = std::max(highest, s[0]);
        }
    }
    // The amplitude the phase-A extremes are compared against, and the current the torque check
    // converts back to newton-metres.
    const int iq = packets[0].samples[0][2];
    EXPECT_NEAR(host::outputNm(iq), 1.0, 0.01);
    EXPECT_LT(lowest, -0.9 * iq) << "phase A swings through both signs";
    EXPECT_GT(highest, 0.9 * iq);
}

TEST(SimDataLog, aSilentHostEndsTheStreamAndTheNextConfigurationStartsAfresh)
{
    Bench bench;
    ASSERT_EQ(bench.writeRaw(reg::kDataLogConfig, dataLogBlock(kNine16, kNine32, 3), 0), 0);
    // The last PING is at 4000. At 9000 the stream has been silent for exactly 5 s and still runs;
    // one millisecond more ends it.
    bench.board.receive(rv::aspep::hostPing(), 2000);
    bench.board.receive(rv::aspep::hostPing(), 4000);
    bench.motor.advance(9000);
    EXPECT_TRUE(bench.board.dataLog().streaming()) << "5 s since the last PING: not yet";
    bench.motor.advance(9001);
    EXPECT_FALSE(bench.board.dataLog().streaming());
    // Samples stop at 9000. That makes 9000 / 16 = 562 full packets, and the 8 buffered samples
    // are never sent.
    EXPECT_EQ(bench.board.dataLog().samplesTaken(), 9000);
    const std::size_t sent = bench.dataLog.size();
    EXPECT_EQ(sent, 9000u / 16);
    bench.motor.advance(20000);
    EXPECT_EQ(bench.dataLog.size(), sent);

    // A new configuration after the stop starts from zero: 16 ms later exactly one packet has
    // come, with timestamp 0 and the new trailer 4.
    ASSERT_EQ(bench.writeRaw(reg::kDataLogConfig, dataLogBlock(kNine16, kNine32, 4), 20000), 0);
    bench.motor.advance(20016);
    ASSERT_EQ(bench.dataLog.size(), sent + 1);
    const auto restarted = decodeDataLogPacket(bench.dataLog.back(), kNine16.size(), kNine32.size());
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->timestamp, 0u);
    EXPECT_EQ(restarted->trailer, 4);

    // A BEACON opens a new session: the host will configure again, so the stream ends now.
    bench.board.receive(rv::aspep::hostBeacon(), 20100);
    EXPECT_FALSE(bench.board.dataLog().streaming());
    const std::size_t beforeBeacon = bench.dataLog.size();
    bench.motor.advance(21000);
    EXPECT_EQ(bench.dataLog.size(), beforeBeacon);
}

TEST(SimDataLog, aRefusedCommandStatusStartsNoStream)
{
    Bench bench;
    // A second board on the same motor, whose faults make it answer with status 5. It gets its own
    // sink, so nothing from the bench's board is counted.
    SimBoard failing(bench.motor, {.statusCode = 5});
    std::vector<QByteArray> sent;
    failing.setDataLogSink([&](const QByteArray &packet) { sent.push_back(packet); });
    const QByteArray block = dataLogBlock(kNine16, kNine32, 1);
    // Built by hand because mcpAnswer takes raw MCP bytes: the same layout setRawRequest builds,
    // with a 16-bit length before the block.
    const QByteArray set = bytes({0x09, 0x10, 0x29, 0x05}) + le16(static_cast<std::uint16_t>(block.size())) + block;
    // The whole answer is the single status byte 5, and the refused set starts no stream on this
    // board.
    EXPECT_EQ(mcpAnswer(failing, set, 0), bytes({5}));
    bench.motor.advance(100);
    EXPECT_FALSE(failing.dataLog().streaming());
    EXPECT_TRUE(sent.empty());
}

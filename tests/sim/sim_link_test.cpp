// Link faults (silence, corruption, delay) and the command line that switches them on.
#include "packet_egress.h"
#include "sim_options.h"
#include "sim_test_support.h"
#include "support/wait.h"

#include <QRandomGenerator>

#include <utility>

using namespace rv::sim;
using namespace rv::sim::test;

namespace {

// Counts positions that differ within the shorter length and adds the length difference, so a
// packet that grew or shrank is counted too. For example, "abc" against "abd" gives 1, and "ab"
// against "abcd" gives 2.
int differingBytes(const QByteArray &a, const QByteArray &b)
{
    int count = 0;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        count += a[i] != b[i];
    return count + static_cast<int>(std::abs(a.size() - b.size()));
}

} // namespace

TEST(SimLinkFaults, silenceStartsAfterItsDelayAndEndsAfterItsLength)
{
    struct Case
    {
        LinkFaults faults;
        std::int64_t atMs;
        bool silent;
    };
    // Silence is given in seconds and checked in milliseconds. Default faults are never silent.
    // silentAfterS = 2 makes the link silent from 2000 ms on. Adding silentForS = 1.5 ends the
    // silence at 3500 ms, so the silent window is [2000, 3500). A zero delay is silent from the
    // first instant.
    const Case cases[] = {
        {{}, 0, false},
        {{}, 1'000'000, false},
        {{.silentAfterS = 2}, 1999, false},
        {{.silentAfterS = 2}, 2000, true},
        {{.silentAfterS = 2}, 1'000'000, true}, // no --silent-for: silent for good
        {{.silentAfterS = 2, .silentForS = 1.5}, 3499, true},
        {{.silentAfterS = 2, .silentForS = 1.5}, 3500, false},
        {{.silentAfterS = 0}, 0, true},
    };
    for (const Case &c : cases) {
        // The message prints the case so a failing row can be found among the eight.
        EXPECT_EQ(silentAt(c.faults, c.atMs), c.silent)
            << "after " << c.faults.silentAfterS << " for " << c.faults.silentForS << " at " << c.atMs;
    }
}

TEST(SimLinkFaults, corruptionChangesExactlyOneByte)
{
    // The fixed seed makes the 200 draws repeat from run to run.
    QRandomGenerator random(7);
    const QByteArray packet = rv::aspep::framePayload(rv::aspep::kResponse, bytes({0, 0x11, 0x00}));
    // Each draw must change exactly one byte and keep the length, so the corruption never writes
    // back the byte it replaced.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(differingBytes(corruptOneByte(packet, random), packet), 1);
    // With no byte to change, the input comes back empty rather than failing.
    EXPECT_TRUE(corruptOneByte({}, random).isEmpty());
}

TEST(SimLinkFaults, egressCorruptsAtRateOneAndLeavesPacketsAloneAtZero)
{
    const QByteArray packet = SimBoard::beaconPacket();
    // Rates 0 and 1 are the two rates whose outcome does not depend on the random draws, so every
    // packet can be checked.
    for (double rate : {0.0, 1.0}) {
        PacketEgress egress({.corruptRate = rate}, 42, false);
        QList<QByteArray> sent;
        for (int i = 0; i < 20; ++i)
            egress.send(QStringLiteral("test"), packet, [&](const QByteArray &wire) { sent.append(wire); });
        // Without delayMs, send calls the callback before it returns, so all 20 packets are
        // already collected here.
        ASSERT_EQ(sent.size(), 20) << "no delay: packets leave at once";
        for (const QByteArray &wire : sent)
            EXPECT_EQ(differingBytes(wire, packet), rate > 0 ? 1 : 0);
    }
}

TEST(SimLinkFaults, sameSeedCorruptsTheSameWay)
{
    auto run = [](quint64 seed) {
        // A rate of 0.5 mixes corrupted and untouched packets, so the comparison covers both which
        // packets are hit and which byte changes.
        PacketEgress egress({.corruptRate = 0.5}, seed, false);
        QByteArray all;
        for (int i = 0; i < 30; ++i)
            egress.send(QStringLiteral("test"), SimBoard::pingPacket(), [&](const QByteArray &w) { all += w; });
        return all;
    };
    EXPECT_EQ(run(1234), run(1234));
    // These two seeds differ only in bit 32. Different output shows that the whole 64-bit seed
    // reaches the random generator, not only its low half.
    EXPECT_NE(run(1234), run(1234 + (quint64(1) << 32)));
}

TEST(SimLinkFaults, delayedAnswersLeaveLateAndInOrder)
{
    PacketEgress egress({.delayMs = 150}, 1, false);
    QList<QByteArray> sent;
    const std::int64_t queuedAt = egress.nowMs();
    std::int64_t firstAt = -1;
    for (int i = 0; i < 5; ++i) {
        // The callback records the egress clock at the first delivery. That time is then compared
        // with the time at which the packets were queued.
        egress.send(QStringLiteral("test"), bytes({i}), [&](const QByteArray &wire) {
            if (sent.isEmpty())
                firstAt = egress.nowMs();
            sent.append(wire);
        });
    }
    // With a delay, send only queues, so nothing can have arrived yet.
    EXPECT_TRUE(sent.isEmpty());
    // The test fails here if the five packets never all arrive.
    ASSERT_TRUE(rv::test::waitUntil([&] { return sent.size() == 5; }));
    EXPECT_GE(firstAt - queuedAt, 150);
    // The packets are delayed by the same amount and must come out in the order they were sent.
    EXPECT_EQ(sent, (QList<QByteArray>{bytes({0}), bytes({1}), bytes({2}), bytes({3}), bytes({4})}));
}

TEST(SimOptionsTest, defaultsListenOnTheBridgeAddress)
{
    const ParsedCommandLine parsed = parseCommandLine({QStringLiteral("sim")});
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run);
    EXPECT_TRUE(parsed.options.udp);
    EXPECT_EQ(parsed.options.bindAddress, QHostAddress(QStringLiteral("127.0.0.2")));
    EXPECT_EQ(parsed.options.bindPort, 4001);
    EXPECT_FALSE(parsed.options.pty);
    EXPECT_FALSE(parsed.options.board.statusCode.has_value());
    // A negative silentAfterS is the "never silent" default seen in the first silence cases.
    EXPECT_LT(parsed.options.link.silentAfterS, 0);
    EXPECT_EQ(parsed.options.motorFault, 0u);
    EXPECT_EQ(parsed.options.dataLogHz, 1000);
}

TEST(SimOptionsTest, everySwitchReachesItsField)
{
    // Each switch gets a value that differs from its default, so a switch that is ignored shows up
    // as a mismatch.
    const ParsedCommandLine parsed = parseCommandLine(
        {QStringLiteral("sim"), QStringLiteral("--bind"), QStringLiteral("127.0.0.5:4101"), QStringLiteral("--pty"),
         QStringLiteral("--pty-link"), QStringLiteral("/tmp/motor"), QStringLiteral("--drop-pings"),
         QStringLiteral("--silent-after"), QStringLiteral("2.5"), QStringLiteral("--silent-for"), QStringLiteral("1"),
         QStringLiteral("--corrupt-rate"), QStringLiteral("0.25"), QStringLiteral("--nack-every"), QStringLiteral("4"),
         QStringLiteral("--delay-ms"), QStringLiteral("30"), QStringLiteral("--status-code"), QStringLiteral("9"),
         QStringLiteral("--trace"), QStringLiteral("--seed"), QStringLiteral("77"), QStringLiteral("--fault"),
         QStringLiteral("0x40"), QStringLiteral("--datalog-hz"), QStringLiteral("5500")});
    // On failure the parser's message is printed to show which switch it refused.
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.text.toStdString();
    const SimOptions &o = parsed.options;
    EXPECT_EQ(o.bindAddress, QHostAddress(QStringLiteral("127.0.0.5")));
    EXPECT_EQ(o.bindPort, 4101);
    EXPECT_TRUE(o.pty);
    EXPECT_EQ(o.ptyLink, QStringLiteral("/tmp/motor"));
    EXPECT_TRUE(o.board.dropPings);
    EXPECT_DOUBLE_EQ(o.link.silentAfterS, 2.5);
    EXPECT_DOUBLE_EQ(o.link.silentForS, 1.0);
    EXPECT_DOUBLE_EQ(o.link.corruptRate, 0.25);
    EXPECT_EQ(o.board.nackEvery, 4);
    EXPECT_EQ(o.link.delayMs, 30);
    EXPECT_EQ(o.board.statusCode, 9);
    EXPECT_TRUE(o.trace);
    EXPECT_EQ(o.seed, 77u);
    EXPECT_EQ(o.motorFault, 0x40u);
    EXPECT_EQ(o.dataLogHz, 5500);
}

TEST(SimOptionsTest, faultBitsAreDecimalOrHexadecimal)
{
    // "010" must read as decimal ten, not octal eight. The prefix is accepted in either case, and
    // the full 32-bit range is allowed.
    const std::pair<const char *, std::uint32_t> cases[] = {
        {"12", 12}, {"010", 10}, {"0x10", 0x10}, {"0X8", 8}, {"0xFFFFFFFF", 0xFFFFFFFF}, {"65536", 0x10000},
    };
    for (const auto &[text, bits] : cases) {
        const ParsedCommandLine parsed =
            parseCommandLine({QStringLiteral("sim"), QStringLiteral("--fault"), QString::fromLatin1(text)});
        ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run) << text;
        EXPECT_EQ(parsed.options.motorFault, bits) << text;
    }
}

TEST(SimOptionsTest, badValuesAreRefusedWithAMessage)
{
    // Among the refusals: --bind needs host:port with a port from 1 to 65535 and a literal
    // address; --pty-link and --no-udp alone are refused, as is --silent-for without
    // --silent-after. The corrupt rate must lie in [0, 1] and not be NaN. --fault refuses zero,
    // "0x" with no digits, negatives and anything past 32 bits. --datalog-hz must be 1 to 5500.
    const QStringList bad[] = {
        {"--bind", "127.0.0.2"},        {"--bind", "127.0.0.2:0"},    {"--bind", "127.0.0.2:70000"},
        {"--bind", "nohost:4001"},      {"--pty-link", "/tmp/x"},     {"--no-udp"},
        {"--silent-for", "1"},          {"--silent-after", "-1"},     {"--corrupt-rate", "1.5"},
        {"--corrupt-rate", "nan"},      {"--nack-every", "0"},        {"--delay-ms", "-5"},
        {"--status-code", "256"},       {"--seed", "x"},              {"--unknown"},
        {"stray"},                      {"--fault", "0"},             {"--fault", "0x"},
        {"--fault", "x"},               {"--fault", "-1"},            {"--fault", "0x100000000"},
        {"--datalog-hz", "0"},          {"--datalog-hz", "5501"},     {"--datalog-hz", "fast"},
    };
    for (const QStringList &args : bad) {
        const ParsedCommandLine parsed = parseCommandLine(QStringList{QStringLiteral("sim")} + args);
        EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Fail) << args.join(' ').toStdString();
        // Every refusal must carry a message for the user, not just the Fail action.
        EXPECT_FALSE(parsed.text.isEmpty());
    }
}

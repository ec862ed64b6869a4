// The simulated bootloader refusing the ways of starting the image (the restart command, Go and
// Go's address), several switches at once, and how they are given on the command line.
#include "bootloader.h"
#include "sim_options.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rv;
using rv::sim::Bootloader;
using rv::sim::BootloaderFault;
using rv::sim::BootloaderStep;
using rv::test::bytes;

namespace {

using Replies = std::vector<QByteArray>;
using Reaction = BootloaderFault::Reaction;

// The one-byte ACK and NACK replies, and a Go address frame: four address bytes followed by their
// XOR, 0x08 ^ 0x40 = 0x48.
const QByteArray kAck = bytes({0x79});
const QByteArray kNack = bytes({0x1F});
const QByteArray kGoAddress = bytes({0x08, 0x00, 0x40, 0x00, 0x48});

TEST(SimBootloaderStartFaults, restartGoAndGoAddressCanEachBeRefusedAndTogether)
{
    struct Case
    {
        const char *name;
        // The first fault goes into options.fault and any further ones into options.moreFaults, in
        // order.
        std::vector<BootloaderFault> faults;
        Replies restart;   // to 0xB1 0x4E
        Replies go;        // to 0x21 0xDE (after the restart, if still there)
        Replies address;   // to the address frame (empty when Go was refused)
        // How often the start handler ran, that is, how often the image was started.
        int starts;
    };
    const Case cases[] = {
        {"none: the restart command starts the image", {}, {}, {}, {}, 1},
        {"a stock bootloader: NACK to 0xB1, Go works", {{BootloaderStep::Restart, Reaction::Nack}}, {kNack}, {kAck}, {kAck}, 1},
        {"Go refused too", {{BootloaderStep::Restart, Reaction::Nack}, {BootloaderStep::Go, Reaction::Nack}}, {kNack},
         {kNack}, {}, 0},
        {"Go's address refused",
         {{BootloaderStep::Restart, Reaction::Nack}, {BootloaderStep::GoAddress, Reaction::Nack}}, {kNack}, {kAck},
         {kNack}, 0},
        {"a hung chip at Go", {{BootloaderStep::Restart, Reaction::Nack}, {BootloaderStep::Go, Reaction::Silence}},
         {kNack}, {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim::BootloaderOptions options;
        if (!c.faults.empty()) {
            options.fault = c.faults.front();
            options.moreFaults.assign(c.faults.begin() + 1, c.faults.end());
        }
        Bootloader b(options);
        int starts = 0;
        b.setStartHandler([&] { ++starts; });
        // Every case begins with the 0x7F sync; commands are heard only once it is ACKed.
        ASSERT_EQ(b.receive(bytes({0x7F})), Replies{kAck});
        EXPECT_EQ(b.receive(bytes({0xB1, 0x4E})), c.restart);
        // Go is tried only while the restart has not started the image.
        if (starts == 0) {
            EXPECT_EQ(b.receive(bytes({0x21, 0xDE})), c.go);
            // The address frame is sent only after Go was ACKed; a refused or silent Go leaves
            // nothing to address.
            if (c.go == Replies{kAck}) {
                EXPECT_EQ(b.receive(kGoAddress), c.address);
            }
        }
        EXPECT_EQ(starts, c.starts);
        // Refused, it still waits for a command (unless hung).
        if (starts == 0 && !b.silent()) {
            // Get ID must get its full answer followed by the closing ACK.
            EXPECT_EQ(b.receive(bytes({0x02, 0xFD})), Replies({bytes({0x79, 0x01, 0x04, 0x46}), kAck}));
        }
    }
}

TEST(SimBootloaderStartFaults, severalSwitchesAreReadFromACommaListOrARepeatedOption)
{
    // A comma-separated list yields one fault per entry, in the order given.
    const auto two = sim::parseBootloaderFaults(QStringLiteral("nack:restart,nack:go"));
    ASSERT_TRUE(two.has_value());
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[1].step, BootloaderStep::Go);
    // The optional third field sets from, the occurrence from which the fault acts.
    const auto address = sim::parseBootloaderFault(QStringLiteral("silence:go-address:2"));
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->step, BootloaderStep::GoAddress);
    EXPECT_EQ(address->reaction, Reaction::Silence);
    EXPECT_EQ(address->from, 2);
    // One unknown step or an empty trailing entry rejects the whole list rather than keeping the
    // good entries.
    EXPECT_FALSE(sim::parseBootloaderFaults(QStringLiteral("nack:restart,nack:gone")).has_value());
    EXPECT_FALSE(sim::parseBootloaderFaults(QStringLiteral("nack:restart,")).has_value());

    // The option is given twice, the second time as a list with a space after the comma. The first
    // fault becomes bootloaderFault, and the others follow in moreBootloaderFaults in option
    // order.
    const auto parsed = sim::parseCommandLine({QStringLiteral("sim"), QStringLiteral("--bootloader-fault"),
                                               QStringLiteral("nack:restart"), QStringLiteral("--bootloader-fault"),
                                               QStringLiteral("nack:go, nack:go-address")});
    // On failure the parser's text is printed to show why.
    ASSERT_EQ(parsed.action, sim::ParsedCommandLine::Action::Run) << parsed.text.toStdString();
    const sim::BoardFaults &board = parsed.options.board;
    ASSERT_TRUE(board.bootloaderFault.has_value());
    EXPECT_EQ(board.bootloaderFault->step, BootloaderStep::Restart);
    ASSERT_EQ(board.moreBootloaderFaults.size(), 2u);
    EXPECT_EQ(board.moreBootloaderFaults[0].step, BootloaderStep::Go);
    EXPECT_EQ(board.moreBootloaderFaults[1].step, BootloaderStep::GoAddress);

    const auto bad = sim::parseCommandLine(
        {QStringLiteral("sim"), QStringLiteral("--bootloader-fault"), QStringLiteral("nack:restart,nack:nowhere")});
    // One bad entry in a list on the command line fails the whole parse.
    EXPECT_EQ(bad.action, sim::ParsedCommandLine::Action::Fail);
    const auto help = sim::parseCommandLine({QStringLiteral("sim"), QStringLiteral("--help")});
    // The help text must show the list syntax.
    EXPECT_TRUE(help.text.contains(QStringLiteral("nack:restart,nack:go"))) << help.text.toStdString();
}

} // namespace

// The simulated bootloader: byte exchanges against the STM32 USART bootloader framing, its flash,
// its fault switches, and the stock stm32flash tool writing and reading an image through it over
// a pseudo-terminal.
#include "bootloader.h"

#include "firmware/test_board.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

using namespace rv;
using rv::sim::Bootloader;
using rv::sim::BootloaderFault;
using rv::sim::BootloaderStep;
using rv::test::bytes;

namespace {

using Replies = std::vector<QByteArray>;

// Appends the XOR of all bytes as the frame's checksum. For 0x01 0x12 0x34 it is 0x13 ^ 0x34 =
// 0x27, so the data frame ending in 0x00 below is refused.
QByteArray withXor(QByteArray frame)
{
    char x = 0;
    for (char b : frame)
        x = static_cast<char>(x ^ b);
    return frame.append(x);
}
QByteArray address(quint32 a)
{
    // Builds an address frame: the four bytes most significant first, then their checksum.
    return withXor(bytes({int(a >> 24), int((a >> 16) & 0xFF), int((a >> 8) & 0xFF), int(a & 0xFF)}));
}
QByteArray dataFrame(const QByteArray &data)
{
    // The length byte is one less than the data size, so 4 bytes send 0x03 and 256 bytes send
    // 0xFF; the checksum covers it along with the data.
    return withXor(bytes({int(data.size() - 1)}) + data);
}
QByteArray pageList(std::initializer_list<int> pages)
{
    // The page count less one as two bytes, most significant first, then each page number as two
    // bytes, then the checksum over all. pageList({0, 256}) is 00 01 00 00 01 00 followed by 0x00.
    QByteArray frame = bytes({int((pages.size() - 1) >> 8), int((pages.size() - 1) & 0xFF)});
    for (int p : pages)
        frame += bytes({p >> 8, p & 0xFF});
    return withXor(frame);
}
const QByteArray kAck = bytes({0x79});
const QByteArray kNack = bytes({0x1F});

// Sends `in` and returns the answers.
Replies send(Bootloader &b, const QByteArray &in)
{
    return b.receive(in);
}

// A synchronised bootloader.
struct Synced
{
    // Syncs on construction and checks the ACK, so a test starts with a bootloader that takes
    // commands.
    Synced(sim::BootloaderOptions options = {}) : b(options) { EXPECT_EQ(b.receive(bytes({0x7F})), Replies{kAck}); }
    Bootloader b;
};

TEST(SimBootloaderTest, answersEveryCommandOfTheFramingAsAChipDoes)
{
    struct Exchange
    {
        QByteArray in;
        Replies out;
    };
    struct Case
    {
        const char *name;
        std::vector<Exchange> exchanges;
    };
    // Each command is its code followed by its complement, XOR 0xFF, as in 0x31 0xCE. The flash
    // ends at 0x08080000, so a 32-byte read (length 0x1F) from 0x0807FFF0 and a 4-byte write from
    // 0x0807FFFE both cross it. Among the bad frames, 08 00 00 00 00 needs checksum 0x08, the
    // one-page list 00 00 00 01 needs 0x01, and length 0x03 needs complement 0xFC. 0xFFF0 carries
    // its right checksum 0x0F but is reserved. Pages run 0..255, so 256 does not exist.
    const Case cases[] = {
        {"bytes before the first sync are ignored",
         {{bytes({0x00, 0xFF, 0x31, 0xCE, 0x79}), {}}, {bytes({0x7F}), {kAck}}}},
        {"Get lists the version and the commands, then ACK",
         {{bytes({0x7F}), {kAck}},
          {bytes({0x00, 0xFF}), {bytes({0x79, 0x07, 0x31, 0x00, 0x01, 0x02, 0x11, 0x21, 0x31, 0x44}), kAck}}}},
        {"Get Version", {{bytes({0x7F}), {kAck}}, {bytes({0x01, 0xFE}), {bytes({0x79, 0x31, 0x00, 0x00}), kAck}}}},
        {"Get ID", {{bytes({0x7F}), {kAck}}, {bytes({0x02, 0xFD}), {bytes({0x79, 0x01, 0x04, 0x46}), kAck}}}},
        {"a wrong complement, and the next command is heard",
         {{bytes({0x7F}), {kAck}},
          {bytes({0x31, 0xCF}), {kNack}},
          {bytes({0x02, 0xFD}), {bytes({0x79, 0x01, 0x04, 0x46}), kAck}}}},
        {"an unknown command", {{bytes({0x7F}), {kAck}}, {bytes({0x03, 0xFC}), {kNack}}}},
        {"once synchronised, a sync byte starts a command: no answer, a third is NACKed, then commands are heard",
         {{bytes({0x7F}), {kAck}},
          {bytes({0x7F}), {}},
          {bytes({0x7F}), {kNack}},
          {bytes({0x02, 0xFD}), {bytes({0x79, 0x01, 0x04, 0x46}), kAck}}}},
        {"Read Memory outside the flash",
         {{bytes({0x7F}), {kAck}}, {bytes({0x11, 0xEE}), {kAck}}, {address(0x20000000), {kNack}}}},
        {"Read Memory past the end of the flash",
         {{bytes({0x7F}), {kAck}}, {bytes({0x11, 0xEE}), {kAck}}, {address(0x0807FFF0), {kAck}},
          {bytes({0x1F, 0xE0}), {kNack}}}},
        {"Read Memory with a wrong length complement",
         {{bytes({0x7F}), {kAck}}, {bytes({0x11, 0xEE}), {kAck}}, {address(0x08000000), {kAck}},
          {bytes({0x03, 0xFB}), {kNack}}}},
        {"Write Memory with a wrong address checksum",
         {{bytes({0x7F}), {kAck}}, {bytes({0x31, 0xCE}), {kAck}}, {bytes({0x08, 0x00, 0x00, 0x00, 0x00}), {kNack}}}},
        {"Write Memory with a wrong data checksum",
         {{bytes({0x7F}), {kAck}}, {bytes({0x31, 0xCE}), {kAck}}, {address(0x08000000), {kAck}},
          {bytes({0x01, 0x12, 0x34, 0x00}), {kNack}}}},
        {"Write Memory running past the end of the flash",
         {{bytes({0x7F}), {kAck}}, {bytes({0x31, 0xCE}), {kAck}}, {address(0x0807FFFE), {kAck}},
          {dataFrame(bytes({1, 2, 3, 4})), {kNack}}}},
        {"Extended Erase with a wrong checksum",
         {{bytes({0x7F}), {kAck}}, {bytes({0x44, 0xBB}), {kAck}}, {bytes({0x00, 0x00, 0x00, 0x01, 0x00}), {kNack}}}},
        {"Extended Erase of a page that does not exist",
         {{bytes({0x7F}), {kAck}}, {bytes({0x44, 0xBB}), {kAck}}, {pageList({0, 256}), {kNack}}}},
        {"Extended Erase with a reserved code",
         {{bytes({0x7F}), {kAck}}, {bytes({0x44, 0xBB}), {kAck}}, {bytes({0xFF, 0xF0, 0x0F}), {kNack}}}},
        {"Go outside the flash",
         {{bytes({0x7F}), {kAck}}, {bytes({0x21, 0xDE}), {kAck}}, {address(0x00000000), {kNack}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bootloader per case; its exchanges run in order, and each input's replies are
        // compared as a whole list.
        Bootloader b;
        for (const Exchange &e : c.exchanges)
            EXPECT_EQ(send(b, e.in), e.out) << e.in.toHex(' ').toStdString();
    }
}

TEST(SimBootloaderTest, writesAndReadsBackWhateverWayTheBytesAreChunked)
{
    // 256 bytes, the most one data frame carries, since its length byte 0xFF means 256.
    const QByteArray block = test::randomBytes(256, 1);
    // Sync, Write Memory, address and data, then Read Memory at the same address with length 0xFF
    // and its complement 0x00, asking for the 256 bytes back.
    const QByteArray conversation = bytes({0x7F}) + bytes({0x31, 0xCE}) + address(0x08000100) + dataFrame(block)
                                    + bytes({0x11, 0xEE}) + address(0x08000100) + bytes({0xFF, 0x00});
    const Replies whole = [&] {
        Bootloader b;
        return b.receive(conversation);
    }();
    // Six ACKs, then the read's ACK and its data arrive together as one reply.
    EXPECT_EQ(whole, Replies({kAck, kAck, kAck, kAck, kAck, kAck, kAck + block}));

    Bootloader b;
    Replies oneByOne;
    // Fed one byte per call, the bootloader must keep its partial frames between calls and give
    // the same replies in the same order.
    for (char c : conversation) {
        for (const QByteArray &r : b.receive(QByteArray(1, c)))
            oneByOne.push_back(r);
    }
    EXPECT_EQ(oneByOne, whole);
    // flash().bytes() starts at 0x08000000, so offset 0x100 is address 0x08000100, and the cells
    // before it are still erased.
    EXPECT_EQ(b.flash().bytes().sliced(0x100, 256), block);
    EXPECT_EQ(b.flash().bytes().first(0x100), QByteArray(0x100, '\xFF'));
}

TEST(SimBootloaderTest, cellsTakeNewDataOnlyAfterTheirPageIsErased)
{
    Synced s;
    // Write Memory's command and address must be ACKed; the lambda returns what the data frame
    // gets.
    auto write = [&](quint32 at, const QByteArray &data) {
        EXPECT_EQ(send(s.b, bytes({0x31, 0xCE})), Replies{kAck});
        EXPECT_EQ(send(s.b, address(at)), Replies{kAck});
        return send(s.b, dataFrame(data));
    };
    auto erase = [&](const QByteArray &list) {
        EXPECT_EQ(send(s.b, bytes({0x44, 0xBB})), Replies{kAck});
        return send(s.b, list);
    };
    // Pages are 2048 bytes: 0x08000800 begins page 1, and lastPage is page 255, the last of the
    // 512 KiB.
    const quint32 page1 = 0x08000800;
    const quint32 lastPage = 0x08000000 + 255 * 2048;
    EXPECT_EQ(write(page1, bytes({1, 2, 3, 4})), Replies{kAck});
    EXPECT_EQ(write(page1, bytes({1, 2, 3, 4})), Replies{kAck}); // the same data again is harmless
    // Different data over written cells is refused, and the cells keep their old bytes.
    EXPECT_EQ(write(page1, bytes({5, 6, 7, 8})), Replies{kNack});
    EXPECT_EQ(s.b.flash().read(page1, 4), bytes({1, 2, 3, 4}));

    EXPECT_EQ(erase(pageList({0, 2})), Replies{kAck}); // not page 1
    EXPECT_EQ(s.b.flash().read(page1, 4), bytes({1, 2, 3, 4}));
    EXPECT_EQ(erase(pageList({1})), Replies{kAck});
    EXPECT_EQ(write(page1, bytes({5, 6, 7, 8})), Replies{kAck});

    // Bank erase: 0xFFFE the lower half, 0xFFFD the upper half; 0xFFFF everything.
    EXPECT_EQ(write(lastPage, bytes({9, 9, 9, 9})), Replies{kAck});
    // 0xFF ^ 0xFE gives the checksum 0x01; the lower half holds page 1 but not page 255.
    EXPECT_EQ(erase(bytes({0xFF, 0xFE, 0x01})), Replies{kAck});
    EXPECT_EQ(s.b.flash().read(page1, 4), QByteArray(4, '\xFF'));
    EXPECT_EQ(s.b.flash().read(lastPage, 4), bytes({9, 9, 9, 9}));
    // 0xFFFD with checksum 0x02 clears the upper half, page 255 included.
    EXPECT_EQ(erase(bytes({0xFF, 0xFD, 0x02})), Replies{kAck});
    EXPECT_EQ(s.b.flash().read(lastPage, 4), QByteArray(4, '\xFF'));
    EXPECT_EQ(write(page1, bytes({1, 1, 1, 1})), Replies{kAck});
    // The global code 0xFFFF, with checksum 0x00, returns all 512 KiB to 0xFF.
    EXPECT_EQ(erase(bytes({0xFF, 0xFF, 0x00})), Replies{kAck});
    EXPECT_EQ(s.b.flash().bytes(), QByteArray(512 * 1024, '\xFF'));
}

TEST(SimBootloaderTest, restartAndGoHandTheBoardBackToTheApplication)
{
    Synced s;
    int starts = 0;
    s.b.setStartHandler([&] { ++starts; });
    // The rest of the chunk is lost in the reset: the sync behind the restart gets no answer.
    EXPECT_EQ(send(s.b, bytes({0xB1, 0x4E, 0x7F})), Replies{});
    // The start handler runs once for the restart.
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(s.b.synced());
    EXPECT_EQ(send(s.b, bytes({0x02, 0xFD})), Replies{}); // not synchronised any more

    // After a fresh sync, Go with an address in flash is ACKed and starts the image a second time,
    // again leaving the bootloader unsynchronised.
    EXPECT_EQ(send(s.b, bytes({0x7F})), Replies{kAck});
    EXPECT_EQ(send(s.b, bytes({0x21, 0xDE})), Replies{kAck});
    EXPECT_EQ(send(s.b, address(0x08000000)), Replies{kAck});
    EXPECT_EQ(starts, 2);
    EXPECT_FALSE(s.b.synced());
}

TEST(SimBootloaderTest, faultSwitchesActAtTheirStepFromTheChosenOccurrence)
{
    // The steps of one block written, in order, with the answer each gets when all is well.
    const std::vector<std::pair<BootloaderStep, QByteArray>> steps = {
        {BootloaderStep::Sync, bytes({0x7F})},
        {BootloaderStep::EraseCommand, bytes({0x44, 0xBB})},
        {BootloaderStep::ErasePageList, pageList({0})},
        {BootloaderStep::WriteCommand, bytes({0x31, 0xCE})},
        {BootloaderStep::WriteAddress, address(0x08000000)},
        {BootloaderStep::WriteData, dataFrame(bytes({1, 2, 3, 4}))},
    };
    // Every step is tried with each reaction in turn, with one fresh bootloader per pair.
    for (const auto reaction : {BootloaderFault::Reaction::Nack, BootloaderFault::Reaction::Silence}) {
        for (const auto &[faulty, unused] : steps) {
            SCOPED_TRACE(static_cast<int>(faulty));
            SCOPED_TRACE(static_cast<int>(reaction));
            // From the second occurrence on: the first pass is clean.
            Bootloader b({.fault = BootloaderFault{faulty, reaction, 2}});
            for (const auto &[step, in] : steps)
                EXPECT_EQ(b.receive(in), Replies{kAck});
            // The second pass: all well up to the faulty step. The restart command leaves the
            // bootloader unsynchronised (a synchronised one takes 0x7F as a command byte) but
            // keeps the counts.
            b.flash().eraseAll();
            EXPECT_EQ(b.receive(bytes({0xB1, 0x4E})), Replies{});
            for (const auto &[step, in] : steps) {
                if (step != faulty) {
                    EXPECT_EQ(b.receive(in), Replies{kAck});
                    continue;
                }
                // A NACK fault answers with one NACK, and a silent one with nothing at all.
                const Replies expected = reaction == BootloaderFault::Reaction::Nack ? Replies{kNack} : Replies{};
                EXPECT_EQ(b.receive(in), expected);
                // Steps after the faulty one are not sent.
                break;
            }
            if (reaction == BootloaderFault::Reaction::Silence) {
                // A silence fault leaves the bootloader mute, so even a sync gets no answer.
                EXPECT_TRUE(b.silent());
                EXPECT_EQ(b.receive(bytes({0x7F})), Replies{});
            } else if (faulty == BootloaderStep::Sync) {
                EXPECT_FALSE(b.synced()); // a refused sync leaves it waiting for the next one
            } else {
                EXPECT_EQ(b.receive(bytes({0x02, 0xFD})), Replies({bytes({0x79, 0x01, 0x04, 0x46}), kAck}));
            }
            // Entering the bootloader again starts the count afresh.
            b.enter();
            // With the count reset, the next sync is the first occurrence again and is ACKed, even
            // for a Sync fault.
            EXPECT_EQ(b.receive(bytes({0x7F})), Replies{kAck});
        }
    }
}

TEST(SimBootloaderTest, faultSwitchesReadFromText)
{
    struct Case
    {
        const char *text;
        std::optional<BootloaderFault> fault;
    };
    // Text is reaction:step with an optional occurrence that defaults to 1. Each of these gives no
    // fault: a missing step, an unknown reaction or step, an occurrence of 0 or not a number, or a
    // fourth field.
    const Case cases[] = {
        {"nack:sync", BootloaderFault{BootloaderStep::Sync, BootloaderFault::Reaction::Nack, 1}},
        {"silence:page-list", BootloaderFault{BootloaderStep::ErasePageList, BootloaderFault::Reaction::Silence, 1}},
        {"nack:write-data:3", BootloaderFault{BootloaderStep::WriteData, BootloaderFault::Reaction::Nack, 3}},
        {"silence:erase", BootloaderFault{BootloaderStep::EraseCommand, BootloaderFault::Reaction::Silence, 1}},
        {"nack:write-cmd", BootloaderFault{BootloaderStep::WriteCommand, BootloaderFault::Reaction::Nack, 1}},
        {"nack:write-address", BootloaderFault{BootloaderStep::WriteAddress, BootloaderFault::Reaction::Nack, 1}},
        {"nack:restart", BootloaderFault{BootloaderStep::Restart, BootloaderFault::Reaction::Nack, 1}},
        {"nack:read-cmd", BootloaderFault{BootloaderStep::ReadCommand, BootloaderFault::Reaction::Nack, 1}},
        {"nack", std::nullopt},
        {"drop:sync", std::nullopt},
        {"nack:flash", std::nullopt},
        {"nack:sync:0", std::nullopt},
        {"nack:sync:x", std::nullopt},
        {"nack:sync:1:2", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto fault = sim::parseBootloaderFault(QString::fromLatin1(c.text));
        ASSERT_EQ(fault.has_value(), c.fault.has_value());
        if (fault) {
            EXPECT_EQ(fault->step, c.fault->step);
            EXPECT_EQ(fault->reaction, c.fault->reaction);
            EXPECT_EQ(fault->from, c.fault->from);
        }
    }
}

TEST(SimBootloaderTest, aFlashFileKeepsTheFlashAcrossBootloaders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flash.bin"));
    {
        Synced s;
        // Attaching a new file writes the whole 512 KiB flash to it, erased.
        ASSERT_TRUE(s.b.setFlashFile(path));
        EXPECT_EQ(test::readFile(path), QByteArray(512 * 1024, '\xFF'));
        send(s.b, bytes({0x31, 0xCE}));
        send(s.b, address(0x08000010));
        EXPECT_EQ(send(s.b, dataFrame(bytes({1, 2, 3, 4}))), Replies{kAck});
        // The written bytes reach the file as soon as the write is ACKed; offset 0x10 is address
        // 0x08000010.
        EXPECT_EQ(test::readFile(path).sliced(0x10, 4), bytes({1, 2, 3, 4}));
    }
    Bootloader again;
    // A new bootloader on the same file reads back what the earlier one wrote.
    ASSERT_TRUE(again.setFlashFile(path));
    EXPECT_EQ(again.flash().read(0x08000010, 4), bytes({1, 2, 3, 4}));

    // A short file is the start of the flash; a longer one is not this flash's.
    const QString shortFile = dir.filePath(QStringLiteral("short.bin"));
    ASSERT_TRUE(test::writeFile(shortFile, bytes({7, 7})));
    Bootloader fromShort;
    ASSERT_TRUE(fromShort.setFlashFile(shortFile));
    // The two bytes fill the start, the third cell reads erased, and the file is grown to the full
    // flash size.
    EXPECT_EQ(fromShort.flash().read(0x08000000, 3), bytes({7, 7, 0xFF}));
    EXPECT_EQ(QFileInfo(shortFile).size(), 512 * 1024);
    const QString longFile = dir.filePath(QStringLiteral("long.bin"));
    ASSERT_TRUE(test::writeFile(longFile, QByteArray(512 * 1024 + 1, '\0')));
    QString error;
    // A file one byte longer than the flash is refused, with a reason written to error.
    EXPECT_FALSE(Bootloader().setFlashFile(longFile, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(SimBootloaderTest, bootloadersOnOneBoardShareItsFlash)
{
    sim::FlashMemory flash;
    // Both bootloaders are built on the same FlashMemory, so a write through one is read back
    // through the other.
    Bootloader overUdp(flash);
    Bootloader overPty(flash);
    // Sync, Write Memory and the address go in one chunk; the replies are not checked here.
    overUdp.receive(bytes({0x7F, 0x31, 0xCE}) + address(0x08000400));
    EXPECT_EQ(overUdp.receive(dataFrame(bytes({1, 2, 3, 4}))), Replies{kAck});
    // Length 0x03 with complement 0xFC asks for 4 bytes, returned after the read's ACK in the same
    // reply.
    EXPECT_EQ(overPty.receive(bytes({0x7F, 0x11, 0xEE}) + address(0x08000400) + bytes({0x03, 0xFC})),
              Replies({kAck, kAck, kAck, kAck + bytes({1, 2, 3, 4})}));
}

TEST(SimBootloaderTest, stm32flashWritesVerifiesAndReadsBackAnImageThroughAPseudoTerminal)
{
    QTemporaryDir dir;
    test::PtyBoard board({}, true);
    ASSERT_TRUE(board.ok());
    // Old firmware in every cell: the write only succeeds if stm32flash's erase went through.
    ASSERT_EQ(board.logic.bootloader.flash().write(0x08000000, QByteArray(512 * 1024, '\xA5')),
              sim::FlashMemory::WriteResult::Ok);
    // Not a multiple of a block or a page, and spread over several pages.
    const QByteArray image = test::randomBytes(10001, 42);
    const QString in = dir.filePath(QStringLiteral("image.bin"));
    const QString out = dir.filePath(QStringLiteral("out.bin"));
    ASSERT_TRUE(test::writeFile(in, image));

    // 8N1: our board keeps its link's framing for the bootloader, and a pseudo-terminal refuses
    // the parity bit stm32flash would set by default.
    const QStringList line = {QStringLiteral("-b"), QStringLiteral("115200"), QStringLiteral("-m"),
                              QStringLiteral("8n1")};
    // Writes the image from 0x08000000 with -w and verifies it with -v, on the pseudo-terminal's
    // device path.
    const test::ToolRun write = test::runToolAsync(
        QStringLiteral("stm32flash"), line + QStringList{QStringLiteral("-w"), in, QStringLiteral("-v"),
                                                         QStringLiteral("-S"), QStringLiteral("0x08000000"),
                                                         board.slavePath});
    ASSERT_TRUE(write.ok()) << write.out.toStdString() << write.err.toStdString();
    // Only the image's length is compared; the cells past it are not checked.
    EXPECT_TRUE(board.logic.bootloader.flash().bytes().first(image.size()) == image);

    // -S address:length reads back exactly as many bytes as the image has.
    const test::ToolRun read = test::runToolAsync(
        QStringLiteral("stm32flash"), line + QStringList{QStringLiteral("-r"), out, QStringLiteral("-S"),
                                                         QStringLiteral("0x08000000:%1").arg(image.size()),
                                                         board.slavePath});
    ASSERT_TRUE(read.ok()) << read.out.toStdString() << read.err.toStdString();
    // The file read back must equal the image byte for byte.
    EXPECT_TRUE(test::readFile(out) == image);
}

} // namespace

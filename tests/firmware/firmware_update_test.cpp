// The whole update against the simulated bootloader, through the real engine and transports: the
// socket transport talking to a board on loopback addresses and ports of the tests' own, and the
// serial transport on a pseudo-terminal. Real timers throughout: the pauses are milliseconds, and
// the waits that are seconds run only where a test is about them.
#include "firmware/firmware_updater.h"

#include "common/clock.h"
#include "common/preferences.h"
#include "firmware/bootloader_frames.h"
#include "firmware/test_board.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_port_driver.h"
#include "transport/socket_transport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <iostream>
#include <memory>
#include <optional>

using namespace rv;
using rv::test::bytes;
using rv::test::LogCapture;
using rv::test::makeHexWithObjcopy;
using rv::test::randomBytes;
using rv::test::waitUntil;

namespace {

const QString kLoading = QStringLiteral("Loading the file '%1'...");
const QString kConnecting = QStringLiteral("Connecting to the board...");
const QString kProgramFailed = QStringLiteral("W:Failed to program the file to the board");

class UpdateFixture : public ::testing::Test
{
protected:
    // The updater is built on a reference to the engine, so it is destroyed first; destroying it
    // mid-update is what hands the engine back, as the half-way test relies on.
    void TearDown() override
    {
        updater.reset();
        engine.reset();
    }

    // Builds the engine from the fixture's preferences, so every preference it reads (bridge
    // address, serial device) must be set before this is called.
    void createEngine()
    {
        // The engine reads the bridge address from the preferences when it is constructed, so this
        // has to come first.
        prefs.setString(SocketTransport::kBridgeAddressKey, test::UdpBoard::kAddress.toString());
        engine = std::make_unique<MotorControlProtocol>(DwLocalizations(false), prefs, Clock::system(),
                                                        createSystemSerialPortDriver());
        // Before the socket's first bind, which is queued.
        engine->socketTransport().setLocalEndpoint(QHostAddress(QStringLiteral("127.0.0.61")), 0);
        // Only bridge tests have a UDP board; pseudo-terminal tests leave it null and keep the
        // transport's default bridge port.
        if (udpBoard)
            engine->socketTransport().setBridgePort(udpBoard->port());
        // Should the first bind have run already, it took the shared default port: let the
        // supervision bind again on this test's own address.
        if (engine->socketTransport().boundPort() != 0)
            engine->socketTransport().disconnect();
        // Created last, once the transport points at this test's board, so its first update
        // already uses that link.
        updater = std::make_unique<FirmwareUpdater>(*engine);
    }

    // The bridge board and an engine whose ASPEP link to it is up.
    void connectOverBridge(sim::BootloaderOptions options = {})
    {
        // A fresh simulated board per call; tests that reconnect inside a loop replace the
        // previous one here.
        udpBoard = std::make_unique<test::UdpBoard>(options);
        ASSERT_TRUE(udpBoard->bound);
        // Raw pointer into the board object; valid only while udpBoard (or ptyBoard in the serial
        // path) holds that board.
        board = &udpBoard->logic;
        createEngine();
        ASSERT_TRUE(waitUntil([&] { return engine->socketConnected() && engine->socketTransport().connected(); }));
        // Without this the link would only come up at the next supervision tick, two seconds later
        // per the note.
        engine->supervisionTick(); // a BEACON now rather than at the next 2 s tick
        ASSERT_TRUE(waitUntil([&] { return engine->isConnected(); }));
    }

    void connectOverPty(sim::BootloaderOptions options = {})
    {
        ptyBoard = std::make_unique<test::PtyBoard>(options);
        ASSERT_TRUE(ptyBoard->ok());
        board = &ptyBoard->logic;
        // The serial device is picked from preferences at engine construction, so it is stored
        // before createEngine.
        prefs.setString(QStringLiteral("selectedSerialDevice"), ptyBoard->slavePath);
        createEngine();
        ASSERT_TRUE(waitUntil([&] { return engine->isConnected(); }));
        ASSERT_TRUE(engine->serialConnected());
    }

    QString hexOf(const QByteArray &binary, quint32 address)
    {
        QString path;
        // The counter gives every image its own file name (fw1, fw2, ...), so a test that makes
        // several images never overwrites one still in use. EXPECT rather than ASSERT because the
        // helper returns a value.
        EXPECT_TRUE(makeHexWithObjcopy(QDir(dir.path()), QStringLiteral("fw%1").arg(++files), binary, address, &path));
        return path;
    }

    // Everything one update reported, filled by the callbacks installed in start.
    struct Run
    {
        // Empty until the done callback runs, which is how the waits tell a finished update from a
        // running one.
        std::optional<bool> result;
        QStringList messages;
        std::vector<double> progress;
        std::vector<FirmwareProgress> observed;
        qint64 elapsedMs = 0;
    };

    void start(const QString &path, FirmwareUpdateOptions options = {})
    {
        // Reset first so a second update in the same test does not mix its messages or progress
        // with the first.
        run = Run();
        // Started before updateFirmware so elapsedMs covers the whole update, including every
        // mandated pause and wait.
        clock.start();
        updater->setOptions(options);
        updater->setProgressObserver([this](const FirmwareProgress &p) { run.observed.push_back(p); });
        updater->updateFirmware(
            path, [this](double p) { run.progress.push_back(p); }, [this](const QString &m) { run.messages << m; },
            [this](bool ok) {
                run.result = ok;
                run.elapsedMs = clock.elapsed();
            });
    }

    // Returns a reference to the fixture's single run, so a later start overwrites what a caller
    // still holds.
    const Run &update(const QString &path, int timeoutMs = 60000, FirmwareUpdateOptions options = {})
    {
        start(path, options);
        // EXPECT, not ASSERT: on timeout the caller still gets the run, with result empty, and its
        // own checks fail.
        EXPECT_TRUE(waitUntil([&] { return run.result.has_value(); }, timeoutMs));
        return run;
    }

    // The engine is itself again: not updating, supervision running.
    void expectEngineRestored()
    {
        EXPECT_FALSE(engine->updating());
        EXPECT_TRUE(engine->supervisionActive());
    }

    // Records the debug log for the whole test; the fault tests filter its lines that start with
    // "W:".
    LogCapture log{LogLevel::Debug};
    // Declared before prefs because prefs is initialised with a path inside this directory; member
    // order sets construction order.
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    std::unique_ptr<test::UdpBoard> udpBoard;
    std::unique_ptr<test::PtyBoard> ptyBoard;
    // Points at whichever board the test connected, so test bodies use one name for bridge and
    // pseudo-terminal alike.
    test::BoardLogic *board = nullptr;
    std::unique_ptr<MotorControlProtocol> engine;
    std::unique_ptr<FirmwareUpdater> updater;
    Run run;
    QElapsedTimer clock;
    int files = 0;
};

TEST_F(UpdateFixture, seventyThousandBytesAt0x08004000OverTheBridgeLandInFlashWithTheseFrames)
{
    connectOverBridge();
    // Old firmware everywhere: the update must erase its own pages, and only those.
    const QByteArray old(512 * 1024, '\xA5');
    // Fills 512 KiB from 0x08000000 with 0xA5, so any page erased beyond the image's own would
    // show as 0xFF.
    ASSERT_EQ(board->bootloader.flash().write(0x08000000, old), sim::FlashMemory::WriteResult::Ok);
    // Seed equals size here only by choice; any fixed seed makes the image repeatable.
    const QByteArray image = randomBytes(70000, 70000);
    const QString hex = hexOf(image, 0x08004000);

    const Run &r = update(hex);
    ASSERT_EQ(r.result, true);

    const QByteArray flash = board->bootloader.flash().bytes();
    const qsizetype start = 0x4000;
    // 70000 bytes need 35 pages of 2048 (34 × 2048 = 69632 is too few); 0x4000 / 2048 = 8, so
    // pages 8 to 42 are erased, matching erasePageListFrame(8, 35).
    const qsizetype erasedEnd = start + 35 * 2048;
    EXPECT_TRUE(flash.mid(start, image.size()) == image);
    // The tail of page 42 after the image must be erased but not written.
    EXPECT_EQ(flash.mid(start + image.size(), erasedEnd - start - image.size()),
              QByteArray(erasedEnd - start - image.size(), '\xFF'));
    // Pages below and above the erased range keep the old 0xA5 content.
    EXPECT_EQ(flash.first(start), old.first(start));
    EXPECT_EQ(flash.sliced(erasedEnd), old.sliced(erasedEnd));

    // On the wire: one sync, the erase, 274 blocks of command, address and data, the restart;
    // every command byte and frame its own datagram.
    const QList<QByteArray> in = board->bootloaderInput;
    // 274 blocks because 70000 / 256 = 273.4; 4 = sync, the erase command pair and the page list;
    // 2 = the restart pair at the end.
    ASSERT_EQ(in.size(), 4 + 274 * 4 + 2);
    EXPECT_EQ(in[0], bytes({0x7F}));
    EXPECT_EQ(in[1], bytes({0x44}));
    EXPECT_EQ(in[2], bytes({0xBB}));
    EXPECT_EQ(in[3], bootloader::erasePageListFrame(8, 35));
    QByteArray written;
    for (int k = 0; k < 274; ++k) {
        SCOPED_TRACE(k);
        // Each block takes four datagrams starting after the four of the sync and erase, so block
        // k starts at 4 + 4k.
        const qsizetype at = 4 + 4 * k;
        ASSERT_EQ(in[at], bytes({0x31}));
        ASSERT_EQ(in[at + 1], bytes({0xCE}));
        ASSERT_EQ(in[at + 2], bootloader::writeAddressFrame(0x08004000 + 256 * k));
        const QByteArray &frame = in[at + 3];
        // The first byte is the block length minus one: 255 for the 273 full blocks, and for the
        // last one 70000 − 273 × 256 = 112 bytes, so 111 = 0x6F.
        ASSERT_EQ(static_cast<quint8>(frame.front()), k < 273 ? 0xFF : 0x6F);
        // Drops the length byte in front and the one trailing byte so only image data is
        // concatenated.
        written += frame.sliced(1, frame.size() - 2);
    }
    // The address frame of block 3: 0x08004000 + 3 × 256 = 0x08004300, sent as its four bytes high
    // first, then their XOR: 0x08 ^ 0x00 ^ 0x43 ^ 0x00 = 0x4B.
    EXPECT_EQ(in[4 + 3 * 4 + 2], bytes({0x08, 0x00, 0x43, 0x00, 0x4B}));
    EXPECT_TRUE(written == image);
    EXPECT_EQ(in[in.size() - 2], bytes({0xB1}));
    EXPECT_EQ(in.back(), bytes({0x4E}));

    // No verification message, since this update runs with default options.
    EXPECT_EQ(r.messages, QStringList({kLoading.arg(hex), kConnecting, QStringLiteral("Erasing pages (35 in total)..."),
                                       QStringLiteral("Programming the firmware data into ROM..."),
                                       QStringLiteral("Validating the ROM data with the file..."),
                                       QStringLiteral("Restarting the board...")}));
    // One value after the erase, one per block, and the final 100.
    ASSERT_EQ(r.progress.size(), 1u + 274u + 1u);
    EXPECT_DOUBLE_EQ(r.progress.front(), 3.4);
    // After the erase comes 3.4, but the block values are bytes written × 96.6 / total, so the
    // first is 256 × 96.6 / 70000 ≈ 0.353, not 3.4 plus something.
    EXPECT_DOUBLE_EQ(r.progress[1], 256 * 96.6 / 70000);
    // Index 274 is the last block: all 70000 bytes give exactly 96.6.
    EXPECT_DOUBLE_EQ(r.progress[274], 96.6);
    EXPECT_DOUBLE_EQ(r.progress.back(), 100.0);

    // The board is running its firmware again and the engine talks ASPEP to it.
    EXPECT_EQ(board->restarts, 1);
    expectEngineRestored();
    const int pings = board->pings;
    // A growing ping count shows the supervision is exchanging messages with the restarted
    // firmware again.
    EXPECT_TRUE(waitUntil([&] { return board->pings > pings; }, 5000));

    // The least the pauses allow: 5 ms before each command pair, 20 ms before each frame.
    const double floorMs = (5 + 20) + 274 * (5 + 20 + 20);
    // The floor is 25 + 274 × 45 = 12355 ms; the ratio shows how much time the transport and waits
    // add.
    std::cout << "[ measure  ] 70,000-byte update at 0x08004000 over the bridge: " << r.elapsedMs
              << " ms; mandated pauses " << floorMs << " ms; ratio " << r.elapsedMs / floorMs << std::endl;
    // Stored in the test report as a property, so timings can be compared across runs.
    RecordProperty("update_ms", static_cast<int>(r.elapsedMs));
}

TEST_F(UpdateFixture, anImageWrittenOverThePseudoTerminalLandsInFlash)
{
    connectOverPty();
    const QByteArray image = randomBytes(5000, 5000);
    const Run &r = update(hexOf(image, 0x08000000));
    ASSERT_EQ(r.result, true);
    EXPECT_TRUE(board->bootloader.flash().bytes().first(image.size()) == image);
    EXPECT_EQ(board->restarts, 1);
    // After the restart the simulated board left its bootloader.
    EXPECT_FALSE(board->inBootloader);
    expectEngineRestored();
    EXPECT_TRUE(engine->serialConnected());
}

TEST_F(UpdateFixture, aSyncAnsweredWithNackThreeTimesFailsToConnectWithoutTimeOutLines)
{
    // Every sync is refused, not ignored, so each attempt ends at once with an answer instead of a
    // wait.
    connectOverBridge({.fault = sim::BootloaderFault{sim::BootloaderStep::Sync, sim::BootloaderFault::Reaction::Nack}});
    const QString hex = hexOf(randomBytes(600, 1), 0x08000000);
    const Run &r = update(hex);
    EXPECT_EQ(r.result, false);
    // Three sync attempts, then the update gives up without sending any command.
    EXPECT_EQ(board->bootloaderInput, QList<QByteArray>({bytes({0x7F}), bytes({0x7F}), bytes({0x7F})}));
    EXPECT_EQ(r.messages,
              QStringList({kLoading.arg(hex), kConnecting, QStringLiteral("Failed to connect to the board")}));
    // A refusal is not a timeout, so none of the per-attempt timeout warnings appear, only the one
    // connect failure.
    EXPECT_TRUE(log.matching(QStringLiteral("Error waiting for SYNC ACK")).isEmpty());
    EXPECT_EQ(log.matching(QStringLiteral("Failed to connect to the driver board")),
              QStringList({QStringLiteral("W:Failed to connect to the driver board")}));
    // Failing to connect is reported on its own; the general programming failure line is not
    // logged for it.
    EXPECT_TRUE(log.matching(QStringLiteral("Failed to program")).isEmpty());
    expectEngineRestored();
}

TEST_F(UpdateFixture, anAnswerIsTheFirstByteOfTheFirstChunkWithinTheWait)
{
    connectOverBridge();
    // Stops supervision traffic so nothing but the test's own chunks reaches the wait.
    engine->cancelSupervisionTimer();
    // Puts the engine in update mode as an update would; undone at the end so TearDown finds it
    // restored.
    engine->setUpdating(true);
    struct Case
    {
        const char *name;
        QList<QByteArray> chunks;
        AckWait::Result result;
    };
    // Rule under test: after arm, the first byte of the first non-empty chunk decides, and nothing
    // arriving later changes the result.
    const Case cases[] = {
        {"an acknowledgement", {bytes({0x79})}, AckWait::Result::Ack},
        {"bytes after the first do not count", {bytes({0x79, 0x1F})}, AckWait::Result::Ack},
        {"an acknowledgement later in the chunk does not count", {bytes({0x1F, 0x79})}, AckWait::Result::Refused},
        {"the first chunk decides", {bytes({0x1F}), bytes({0x79})}, AckWait::Result::Refused},
        {"an empty datagram is no answer", {QByteArray(), bytes({0x79})}, AckWait::Result::Ack},
        {"nothing", {}, AckWait::Result::TimedOut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A chunk from before the wait is nobody's answer.
        engine->_packetFromMotor(bytes({0x1F}), false);
        AckWait wait(*engine);
        std::vector<AckWait::Result> results;
        // Results are collected in a vector so a second result, which must never come, would show
        // up.
        wait.start(200, [&](AckWait::Result r) { results.push_back(r); });
        // Between the start and the last byte of the request: stale, whatever it says.
        engine->_packetFromMotor(bytes({0x79}), false);
        engine->_packetFromMotor(bytes({0x1F}), false);
        // arm marks the request as fully sent; only chunks after this point can be the answer.
        wait.arm();
        for (const QByteArray &chunk : c.chunks)
            engine->_packetFromMotor(chunk, false);
        ASSERT_TRUE(waitUntil([&] { return !results.empty(); }));
        // Waits past the 200 ms limit so a late TimedOut after an earlier answer would be caught.
        waitUntil([] { return false; }, 250); // and never a second result
        EXPECT_EQ(results, std::vector<AckWait::Result>{c.result});
    }
    // Returns the engine to its normal mode so the fixture's teardown finds it as it was set up.
    engine->setUpdating(false);
}

// One row of the parameterised fault test: which step of the bootloader model fails and how, with
// what the update must leave behind.
struct FaultCase
{
    const char *name;
    sim::BootloaderFault fault;
    int datagrams;        // what the board received before the update gave up
    QString warning;      // the step's own line ("" for a refusal)
    // Lower bound for the elapsed time; zero for refusals, which end the step at once.
    int timeoutMs;        // the step's wait
};

class FaultTest : public UpdateFixture, public ::testing::WithParamInterface<FaultCase>
{
};

using Step = sim::BootloaderStep;
using Reaction = sim::BootloaderFault::Reaction;

// The image has three blocks; the write steps fail at the second block, so the first one shows
// the step works and nothing of the third may leave.
const FaultCase kFaultCases[] = {
    {"silentSync", {Step::Sync, Reaction::Silence}, 3,
     QStringLiteral("W:Error waiting for SYNC ACK, error: no answer within 500 ms"), 3 * 500},
    {"silentEraseCommand", {Step::EraseCommand, Reaction::Silence}, 3,
     QStringLiteral("W:Error waiting for ERASE MEMORY ACK, error: no answer within 500 ms"), 500},
    {"silentPageList", {Step::ErasePageList, Reaction::Silence}, 4,
     QStringLiteral("W:Timeout or Error waiting for ERASE MEMORY PAGES ACK, error: no answer within 2000 ms"), 2000},
    {"silentWriteCommand", {Step::WriteCommand, Reaction::Silence, 2}, 10,
     QStringLiteral("W:Timeout or Error waiting for WRITE MEMORY CMD ACK, error: no answer within 2000 ms"), 2000},
    {"silentWriteAddress", {Step::WriteAddress, Reaction::Silence, 2}, 11,
     QStringLiteral("W:Timeout or Error waiting for WRITE MEMORY ADDRESS ACK, error: no answer within 500 ms"), 500},
    {"silentWriteData", {Step::WriteData, Reaction::Silence, 2}, 12,
     QStringLiteral("W:Timeout or Error waiting for WRITE MEMORY DATA ACK, error: no answer within 20000 ms"), 20000},
    {"refusedEraseCommand", {Step::EraseCommand, Reaction::Nack}, 3, QString(), 0},
    {"refusedPageList", {Step::ErasePageList, Reaction::Nack}, 4, QString(), 0},
    {"refusedWriteCommand", {Step::WriteCommand, Reaction::Nack, 2}, 10, QString(), 0},
    {"refusedWriteAddress", {Step::WriteAddress, Reaction::Nack, 2}, 11, QString(), 0},
    {"refusedWriteData", {Step::WriteData, Reaction::Nack, 2}, 12, QString(), 0},
};

TEST_P(FaultTest, aStepThatFailsEndsTheUpdateThereAndRestoresTheEngine)
{
    // With 700 bytes in three blocks (256, 256, 188), the counts follow: sync 1, erase command
    // pair 3, page list 4, block one 8, then block two's command pair 10, its address 11, its data
    // 12; a silent sync is sent three times, so 3.
    const FaultCase &c = GetParam();
    connectOverBridge({.fault = c.fault});
    const Run &r = update(hexOf(randomBytes(700, 2), 0x08000000), 60000);
    EXPECT_EQ(r.result, false);
    // The three silent sync attempts wait 500 ms each, hence 3 × 500 for that case.
    EXPECT_GE(r.elapsedMs, c.timeoutMs); // a wait never ends early
    // Nothing after the failed step: no further block, no restart.
    EXPECT_EQ(board->bootloaderInput.size(), c.datagrams);
    // A pause long enough for anything queued to arrive, then the count is checked again to show
    // nothing followed.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(board->bootloaderInput.size(), c.datagrams);
    EXPECT_EQ(board->restarts, 0);

    const QStringList warnings = log.lines().filter(QRegularExpression(QStringLiteral("^W:")));
    QStringList expected;
    // A failed sync logs the step warning once per attempt and then the connect failure, with no
    // programming failure line; any other step logs its warning if it was silent, then the
    // programming failure.
    if (c.fault.step == Step::Sync) {
        expected << c.warning << c.warning << c.warning << QStringLiteral("W:Failed to connect to the driver board");
    } else {
        if (!c.warning.isEmpty())
            expected << c.warning;
        expected << kProgramFailed;
    }
    EXPECT_EQ(warnings, expected);
    expectEngineRestored();
}

// Names each instance after its case, for example Steps/FaultTest.aStep.../silentSync.
INSTANTIATE_TEST_SUITE_P(Steps, FaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

TEST_F(UpdateFixture, aBadFileEndsTheUpdateBeforeTheBoardIsAskedIntoItsBootloader)
{
    connectOverBridge();
    const QString missing = dir.filePath(QStringLiteral("missing.hex"));
    const QString badChecksum = dir.filePath(QStringLiteral("checksum.hex"));
    const QString belowFlash = dir.filePath(QStringLiteral("below.hex"));
    ASSERT_TRUE(test::writeFile(badChecksum, ":020000040800F2\n:0400000001020304F0\n"));
    // The extended address record puts the data at 0x07000000, below flash at 0x08000000.
    ASSERT_TRUE(test::writeFile(belowFlash, ":020000040700F3\n:0400000001020304F2\n:00000001FF\n"));
    // At 0x20000000 (RAM): page numbers past 16 bits once wrapped to pages 0 and 1.
    const QString inRam = dir.filePath(QStringLiteral("ram.hex"));
    ASSERT_TRUE(test::writeFile(inRam, ":020000042000DA\n:0400000001020304F2\n:00000001FF\n"));
    const QString cutShort = dir.filePath(QStringLiteral("cut.hex"));
    // A valid image lacking the end-of-file record.
    ASSERT_TRUE(test::writeFile(cutShort, ":020000040800F2\n:0400000001020304F2\n"));
    const QString segment = dir.filePath(QStringLiteral("segment.hex"));
    // Uses a segment address record instead of an extended linear one.
    ASSERT_TRUE(test::writeFile(segment, ":020000021000EC\n:0400000001020304F2\n:00000001FF\n"));
    struct Case
    {
        QString path;
        QStringList messages;
        QString warning;
    };
    // Built once because the message includes the missing file's path.
    const QString openError = QStringLiteral("Error trying to open the file '") + missing + QLatin1Char('\'');
    const Case cases[] = {
        {missing, {kLoading.arg(missing), openError}, QStringLiteral("W:") + openError},
        {badChecksum, {kLoading.arg(badChecksum)}, QStringLiteral("W:bad checksum in the firmware file")},
        {belowFlash, {kLoading.arg(belowFlash)}, QStringLiteral("W:The firmware data (base address) is not correct")},
        {inRam, {kLoading.arg(inRam), kOutsideFlashText}, QStringLiteral("W:") + kOutsideFlashText},
        {cutShort, {kLoading.arg(cutShort), kNoEndOfFileText}, QStringLiteral("W:") + kNoEndOfFileText},
        {segment, {kLoading.arg(segment), kSegmentAddressText}, QStringLiteral("W:") + kSegmentAddressText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Lets events left from the previous case run before the log is cleared, so their lines do
        // not count against this one.
        test::drainEvents();
        DebugLogger::clear();
        const Run &r = update(c.path);
        EXPECT_EQ(r.result, false);
        EXPECT_EQ(r.messages, c.messages);
        EXPECT_EQ(log.lines().filter(QRegularExpression(QStringLiteral("^W:"))),
                  QStringList({c.warning, kProgramFailed}));
        // Every case fails while the file is checked, before the board is asked into its
        // bootloader.
        EXPECT_EQ(board->entered, 0);
        expectEngineRestored();
        // The motor link survives a rejected file.
        EXPECT_TRUE(engine->isConnected());
    }
}

TEST_F(UpdateFixture, withoutALinkTheAnswerIsFalseAndNothingIsSent)
{
    udpBoard = std::make_unique<test::UdpBoard>();
    ASSERT_TRUE(udpBoard->bound);
    // Neither transport can reach a board, so the update has no link to use.
    createEngine(); // its socket is not bound yet, no serial port is selected
    start(hexOf(randomBytes(600, 3), 0x08000000));
    // The failure is reported asynchronously, never from within updateFirmware itself.
    EXPECT_FALSE(run.result.has_value()); // never inside the call
    ASSERT_TRUE(waitUntil([&] { return run.result.has_value(); }));
    EXPECT_EQ(run.result, false);
    // Nothing is reported before the failure: no messages, no progress, and the programming step
    // is never logged.
    EXPECT_TRUE(run.messages.isEmpty());
    EXPECT_TRUE(run.progress.empty());
    EXPECT_TRUE(log.matching(QStringLiteral("updateFirmwareProgram")).isEmpty());
    // Waits in case anything was still queued, then checks the board saw nothing at all.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(udpBoard->logic.entered, 0);
    EXPECT_TRUE(udpBoard->logic.bootloaderInput.isEmpty());
    expectEngineRestored();
}

TEST_F(UpdateFixture, anUpdaterGoneHalfWayLeavesTheEngineRunningAndASecondStartIsIgnored)
{
    connectOverBridge();
    start(hexOf(randomBytes(70000, 4), 0x08000000));
    // 20 datagrams means the sync, the erase and four blocks have gone out, so the update is in
    // its write phase.
    ASSERT_TRUE(waitUntil([&] { return board->bootloaderInput.size() >= 20; }));
    EXPECT_TRUE(engine->updating());
    EXPECT_FALSE(engine->supervisionActive());

    bool secondDone = false;
    // A second start during a running update is logged and dropped; its done callback never runs.
    updater->updateFirmware(dir.filePath(QStringLiteral("other.hex")), {}, {}, [&](bool) { secondDone = true; });
    EXPECT_EQ(log.matching(QStringLiteral("ignored: an update is already running")).size(), 1);

    // Destroying the updater mid-update must hand the engine back and stop the writes.
    updater.reset();
    expectEngineRestored();
    const qsizetype sent = board->bootloaderInput.size();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(board->bootloaderInput.size(), sent);
    EXPECT_FALSE(secondDone);
    // The first update's callback does not run either once its updater is gone.
    EXPECT_FALSE(run.result.has_value());
}

} // namespace

namespace {

// Collapses consecutive reports of the same step; e.g. Writing, Writing, Restarting gives Writing,
// Restarting, while a step seen again after another is listed twice.
std::vector<FirmwareStep> stepsOf(const std::vector<FirmwareProgress> &observed)
{
    std::vector<FirmwareStep> steps;
    for (const FirmwareProgress &p : observed) {
        if (steps.empty() || steps.back() != p.step)
            steps.push_back(p.step);
    }
    return steps;
}

// The data bytes of every write data frame the board received, in order.
QList<QByteArray> dataFrames(const QList<QByteArray> &in)
{
    QList<QByteArray> frames;
    // Stops three short of the end so in[i + 3] always exists.
    for (qsizetype i = 0; i + 3 < in.size(); ++i) {
        // After the write command pair comes the address frame, then the data frame three entries
        // later.
        if (in[i] == bytes({0x31}) && in[i + 1] == bytes({0xCE}))
            frames << in[i + 3];
    }
    return frames;
}

TEST_F(UpdateFixture, theLastBlockIsPaddedToEightBytesAndTheObserverSeesEveryStepWithItsFigures)
{
    connectOverBridge();
    // 19 full blocks and one of 137 bytes.
    const QByteArray image = randomBytes(5001, 5001);
    const Run &r = update(hexOf(image, 0x08000000));
    ASSERT_EQ(r.result, true);

    const QList<QByteArray> frames = dataFrames(board->bootloaderInput);
    ASSERT_EQ(frames.size(), 20);
    const QByteArray &last = frames.back();
    // 5001 = 19 × 256 + 137; 137 rounded up to a multiple of 8 is 144, so the length byte is 143.
    EXPECT_EQ(static_cast<quint8>(last.front()), 143); // 144 bytes
    EXPECT_EQ(last.sliced(1, 137), image.last(137));
    // The seven padding bytes after the 137 data bytes are 0xFF; the frame's last byte is left
    // out.
    EXPECT_EQ(last.sliced(138, 7), QByteArray(7, '\xFF'));
    EXPECT_TRUE(board->bootloader.flash().bytes().first(image.size()) == image);
    // Flash just past the image holds 0xFF, the padding value.
    EXPECT_EQ(board->bootloader.flash().bytes().at(image.size()), '\xFF');

    EXPECT_EQ(stepsOf(r.observed),
              (std::vector<FirmwareStep>{FirmwareStep::CheckingFile, FirmwareStep::EnteringBootloader,
                                         FirmwareStep::Erasing, FirmwareStep::Writing, FirmwareStep::Restarting,
                                         FirmwareStep::Succeeded}));
    std::vector<FirmwareProgress> writing;
    for (const FirmwareProgress &p : r.observed) {
        // Only writing reports with bytes done count, one per block.
        if (p.step == FirmwareStep::Writing && p.bytesDone > 0)
            writing.push_back(p);
    }
    ASSERT_EQ(writing.size(), 20u);
    for (const FirmwareProgress &p : writing) {
        EXPECT_EQ(p.bytesTotal, 5001);
        EXPECT_GT(p.bytesPerSecond, 0);
        EXPECT_DOUBLE_EQ(p.percent, 100.0 * p.bytesDone / 5001);
        // Seconds left is the bytes still to write divided by the current rate.
        EXPECT_NEAR(p.secondsLeft, (5001 - p.bytesDone) / p.bytesPerSecond, 1e-9);
    }
    EXPECT_EQ(writing.back().bytesDone, 5001);
    EXPECT_EQ(writing.back().secondsLeft, 0);
    EXPECT_EQ(r.observed.back().percent, 100);
    EXPECT_EQ(updater->outcome(), FirmwareStep::Succeeded);
}

TEST_F(UpdateFixture, theEraseWaitGrowsWithThePagesAndTheEraseIsAStepOfItsOwn)
{
    // The erase wait is 2000 ms up to 40 pages and 50 ms per page beyond: 41 → 2050, 98 → 4900,
    // 1024 → 51200.
    for (const auto &[pages, ms] : {std::pair{1, 2000}, std::pair{40, 2000}, std::pair{41, 2050}, std::pair{98, 4900},
                                    std::pair{1024, 51200}})
        EXPECT_EQ(FirmwareUpdater::erasePagesAckMs(pages), ms) << pages;

    // 98 pages: the board says nothing after the page list, and the wait is 4.9 s, not 2 s.
    connectOverBridge({.fault = sim::BootloaderFault{sim::BootloaderStep::ErasePageList, sim::BootloaderFault::Reaction::Silence}});
    // 200000 bytes need 98 pages of 2048 (97 × 2048 = 198656 is too few), so the wait is 4900 ms.
    const Run &r = update(hexOf(randomBytes(200000, 7), 0x08000000));
    EXPECT_EQ(r.result, false);
    EXPECT_GE(r.elapsedMs, 4900);
    EXPECT_EQ(log.matching(QStringLiteral("ERASE MEMORY PAGES ACK")),
              QStringList({QStringLiteral(
                  "W:Timeout or Error waiting for ERASE MEMORY PAGES ACK, error: no answer within 4900 ms")}));
    // The observer sees the erase as its own step, and the update ends in Failed right after it.
    EXPECT_EQ(stepsOf(r.observed), (std::vector<FirmwareStep>{FirmwareStep::CheckingFile, FirmwareStep::EnteringBootloader,
                                                              FirmwareStep::Erasing, FirmwareStep::Failed}));
    EXPECT_EQ(board->restarts, 0);
}

TEST_F(UpdateFixture, aStrayByteBeforeTheSyncAnswerNeverMakesAStaleAnswerCountForALaterStep)
{
    connectOverBridge();
    // The simulated board sends an extra byte ahead of its first sync answer.
    board->strayBeforeFirstSyncAck = true;
    const QByteArray image = randomBytes(3000, 9);
    const Run &r = update(hexOf(image, 0x08000000));
    ASSERT_EQ(r.result, true);
    EXPECT_TRUE(board->bootloader.flash().bytes().first(image.size()) == image);
    // The stray byte refused the first sync; its ACK, arriving with it, was dropped as stale;
    // the second sync byte was a command byte to the synchronised chip (no answer), the third
    // got NACK: synchronised already. The erase command came next.
    const QList<QByteArray> &in = board->bootloaderInput;
    ASSERT_GE(in.size(), 5);
    EXPECT_EQ(in.first(5), QList<QByteArray>({bytes({0x7F}), bytes({0x7F}), bytes({0x7F}), bytes({0x44}), bytes({0xBB})}));
    // The one refused sync after synchronising is read as "synchronised already" and logged once,
    // not treated as a failure.
    EXPECT_EQ(log.matching(QStringLiteral("synchronised already")).size(), 1);
}

TEST_F(UpdateFixture, aBoardThatDoesNotComeBackAfterTheRestartIsReportedWrittenButNotRestarted)
{
    // A hung chip: no refusal to answer with Go, and no firmware coming back either.
    connectOverBridge({.fault = sim::BootloaderFault{sim::BootloaderStep::Restart, sim::BootloaderFault::Reaction::Silence}});
    const QByteArray image = randomBytes(1500, 11);
    // Allows more than the restart link wait, which the elapsed time must reach.
    const Run &r = update(hexOf(image, 0x08000000), 30000);
    EXPECT_EQ(r.result, false);
    EXPECT_GE(r.elapsedMs, FirmwareUpdater::kRestartLinkMs);
    EXPECT_TRUE(board->bootloader.flash().bytes().first(image.size()) == image);
    // Never left the bootloader: the flash holds the image, but the board is not running it.
    EXPECT_TRUE(board->inBootloader);
    EXPECT_EQ(r.messages.back(), kNotRestartedText);
    // A separate outcome from Failed, so the image counts as written though the board did not come
    // back.
    EXPECT_EQ(updater->outcome(), FirmwareStep::WrittenNotRestarted);
    ASSERT_FALSE(r.observed.empty());
    EXPECT_EQ(r.observed.back().step, FirmwareStep::WrittenNotRestarted);
    expectEngineRestored();
}

TEST_F(UpdateFixture, verificationReadsTheImageBackAndTellsReadProtectionFromAMismatch)
{
    const QByteArray image = randomBytes(1000, 13);
    struct Case
    {
        const char *name;
        std::optional<sim::BootloaderFault> fault;
        bool corrupt;
        bool result;
        QString message;
        int restarts;
    };
    // Verification is asked for in every case; a refused read is taken as read protection and
    // still succeeds, while a wrong byte fails the update.
    const Case cases[] = {
        {"equal", std::nullopt, false, true, kVerifiedText, 1},
        {"read protection", sim::BootloaderFault{sim::BootloaderStep::ReadCommand, sim::BootloaderFault::Reaction::Nack},
         false, true, kNotVerifiedText, 1},
        {"a cell that lost its value", std::nullopt, true, false,
         verifyMismatchText(0x080002BC, static_cast<quint8>(image[700]), static_cast<quint8>(~image[700])), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh board and engine; the updater goes first since it refers to the
        // engine.
        updater.reset();
        engine.reset();
        connectOverBridge({.fault = c.fault});
        if (c.corrupt) {
            // Programming over an erased page: the image with one byte changed.
            board->beforeBootloader = [this, image](const QByteArray &chunk) {
                // Acts only on the read command chunk, with the written image already in flash;
                // once the byte is changed, flash no longer equals the image, so later read chunks
                // leave it alone.
                if (chunk != bytes({0x11}) || board->bootloader.flash().bytes().first(1000) != image)
                    return;
                QByteArray changed = image;
                changed[700] = static_cast<char>(~changed[700]);
                // Erases first so the changed image is written over erased cells.
                board->bootloader.flash().eraseRange(0, 1);
                board->bootloader.flash().write(0x08000000, changed);
            };
        }
        const Run &r = update(hexOf(image, 0x08000000), 60000, {.verify = true});
        EXPECT_EQ(r.result, c.result);
        EXPECT_TRUE(r.messages.contains(c.message)) << r.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(board->restarts, c.restarts);
        if (!c.fault && !c.corrupt) {
            // Read Memory for the whole image: 0x11 0xEE, the address, then N - 1 and its complement.
            const QList<QByteArray> &in = board->bootloaderInput;
            const qsizetype at = in.indexOf(bytes({0x11}));
            ASSERT_GE(at, 0);
            EXPECT_EQ(in[at + 1], bytes({0xEE}));
            EXPECT_EQ(in[at + 2], bootloader::writeAddressFrame(0x08000000));
            // The first read asks for 256 bytes: 0xFF is 255 and 0x00 its complement.
            EXPECT_EQ(in[at + 3], bytes({0xFF, 0x00}));
            // Verification is the step after writing: file check, bootloader entry, erase,
            // writing, then Verifying.
            EXPECT_EQ(stepsOf(r.observed)[4], FirmwareStep::Verifying);
        }
    }
}

TEST_F(UpdateFixture, aBoardWaitingInItsBootloaderIsWrittenWithoutAMotorLinkEvenWhenSynchronisedAlready)
{
    for (const bool synchronised : {false, true}) {
        SCOPED_TRACE(synchronised);
        updater.reset();
        engine.reset();
        ptyBoard = std::make_unique<test::PtyBoard>(sim::BootloaderOptions{}, true);
        ASSERT_TRUE(ptyBoard->ok());
        board = &ptyBoard->logic;
        if (synchronised) {
            // Syncs the simulated bootloader before the update starts, so the update's own sync
            // meets a chip that is already synchronised.
            ASSERT_EQ(board->bootloader.receive(bytes({0x7F})), std::vector<QByteArray>{bytes({0x79})});
        }
        prefs.setString(QStringLiteral("selectedSerialDevice"), ptyBoard->slavePath);
        createEngine();
        ASSERT_TRUE(waitUntil([&] { return engine->serialConnected(); }));
        // The serial port is open, but no motor link exists while the board sits in its
        // bootloader.
        EXPECT_FALSE(engine->isConnected());

        const QByteArray image = randomBytes(2000, 17);
        const Run &r = update(hexOf(image, 0x08000000), 60000, {.boardInBootloader = true});
        ASSERT_EQ(r.result, true);
        EXPECT_EQ(board->entered, 0); // nobody asked: it was there already
        EXPECT_TRUE(board->bootloader.flash().bytes().first(image.size()) == image);
        EXPECT_EQ(board->restarts, 1);
        // Once restarted into its firmware, the board is reached over the motor link.
        EXPECT_TRUE(waitUntil([&] { return engine->isConnected(); }, 10000));
    }
}

} // namespace

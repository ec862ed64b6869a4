// How the written image is started (our bootloader's restart command, a stock bootloader's Go),
// what a verify mismatch says, and a board in the chip's own ROM bootloader: against the
// simulated bootloader through the real engine, over a bridge socket on loopback and over a
// pseudo-terminal whose settings are read back with tcgetattr.
#include "firmware/firmware_updater.h"

#include "common/clock.h"
#include "common/localizations.h"
#include "common/preferences.h"
#include "firmware/bootloader_frames.h"
#include "firmware/test_board.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_port_driver.h"
#include "transport/serial_transport.h"
#include "transport/socket_transport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace rv;
using rv::test::bytes;
using rv::test::makeHexWithObjcopy;
using rv::test::randomBytes;
using rv::test::waitUntil;

namespace {

using Step = sim::BootloaderStep;
using Reaction = sim::BootloaderFault::Reaction;

// The image base used by every test here: 0x4000 bytes into the simulated flash, which starts at
// 0x08000000, so page 8.
constexpr quint32 kBase = 0x08004000;

// The system's serial ports, each wrapped so the test sees every setting and every write in
// the order the port got them ("set 115200 8E1", "write 7f"). A pseudo-terminal keeps the rate
// it is given but drops the parity bit, so the parity is seen here, at the driver seam.
class RecordingPort final : public SerialPort
{
public:
    // The driver hands the same log to every port it creates, so settings and writes from
    // successive openings of the port land in one ordered list.
    RecordingPort(std::unique_ptr<SerialPort> real, std::shared_ptr<QStringList> log)
        : m_real(std::move(real)), m_log(std::move(log))
    {
    }
    QString name() const override { return m_real->name(); }
    bool open(QString *error) override { return m_real->open(error); }
    // The setting is logged before it is passed on, so it is recorded even when the real port
    // refuses it.
    bool configure(const SerialSettings &settings, QString *error) override
    {
        *m_log << QStringLiteral("set ") + serialSettingsText(settings);
        return m_real->configure(settings, error);
    }
    bool isOpen() const override { return m_real->isOpen(); }
    void close() override { m_real->close(); }
    bool drain() override { return m_real->drain(); }
    // Only the bytes the real port took are logged; a short write logs just its first n bytes, and
    // a result of zero or less adds no entry.
    int writeNonBlocking(const char *data, int length) override
    {
        const int n = m_real->writeNonBlocking(data, length);
        if (n > 0)
            *m_log << QStringLiteral("write ") + QString::fromLatin1(QByteArray(data, n).toHex(' '));
        return n;
    }
    int waitReadable(int timeoutMs) override { return m_real->waitReadable(timeoutMs); }
    void interruptWait() override { m_real->interruptWait(); }
    int bytesWaiting() override { return m_real->bytesWaiting(); }
    int readNonBlocking(char *data, int maxLength) override { return m_real->readNonBlocking(data, maxLength); }
    void discardInput() override { m_real->discardInput(); }
    QString lastError() const override { return m_real->lastError(); }

private:
    std::unique_ptr<SerialPort> m_real;
    std::shared_ptr<QStringList> m_log;
};

// Wraps the system driver so the engine under test opens RecordingPorts instead of bare ports; the
// port list itself comes unchanged from the system.
class RecordingDriver final : public SerialPortDriver
{
public:
    explicit RecordingDriver(std::shared_ptr<QStringList> log) : m_log(std::move(log)) {}
    QStringList listPorts() override { return m_system->listPorts(); }
    std::unique_ptr<SerialPort> create(const QString &name) override
    {
        return std::make_unique<RecordingPort>(m_system->create(name), m_log);
    }

private:
    std::unique_ptr<SerialPortDriver> m_system = createSystemSerialPortDriver();
    std::shared_ptr<QStringList> m_log;
};

// These are the strings RecordingPort::configure logs, so the tests look them up in portLog by
// exact match.
const QString kSetRom = QStringLiteral("set 115200 8E1");
const QString kSetLink = QStringLiteral("set 921600 8N1");

class StartFixture : public ::testing::Test
{
protected:
    // The updater is destroyed before the engine it was built on, and the test's own descriptor on
    // the terminal is closed last.
    void TearDown() override
    {
        updater.reset();
        engine.reset();
        if (m_tty >= 0)
            ::close(m_tty);
    }

    // The engine always gets the recording driver, a bridge address on the tests' loopback and
    // local endpoint 127.0.0.61. A socket left bound at this point is disconnected before the
    // updater is created on top of the engine.
    void createEngine(std::optional<quint16> bridgePort)
    {
        prefs.setString(SocketTransport::kBridgeAddressKey, test::UdpBoard::kAddress.toString());
        engine = std::make_unique<MotorControlProtocol>(DwLocalizations(false), prefs, Clock::system(),
                                                        std::make_unique<RecordingDriver>(portLog));
        engine->socketTransport().setLocalEndpoint(QHostAddress(QStringLiteral("127.0.0.61")), 0);
        if (bridgePort)
            engine->socketTransport().setBridgePort(*bridgePort);
        if (engine->socketTransport().boundPort() != 0)
            engine->socketTransport().disconnect();
        updater = std::make_unique<FirmwareUpdater>(*engine);
    }

    // Waits for both the engine and its socket transport to report the bridge, then runs one
    // supervision tick by hand before waiting for the motor link itself.
    void connectOverBridge(sim::BootloaderOptions options)
    {
        udpBoard = std::make_unique<test::UdpBoard>(options);
        ASSERT_TRUE(udpBoard->bound);
        board = &udpBoard->logic;
        createEngine(udpBoard->port());
        ASSERT_TRUE(waitUntil([&] { return engine->socketConnected() && engine->socketTransport().connected(); }));
        engine->supervisionTick();
        ASSERT_TRUE(waitUntil([&] { return engine->isConnected(); }));
    }

    // A board started in the chip's ROM bootloader behind a pseudo-terminal. The engine is kept
    // quiet from its creation, as `flash --rom` keeps it: the chip measures its rate from the
    // first byte it gets.
    void openRomBoard(sim::BootloaderOptions options)
    {
        ptyBoard = std::make_unique<test::PtyBoard>(options, true);
        ASSERT_TRUE(ptyBoard->ok());
        board = &ptyBoard->logic;
        // The test opens the slave side itself so that lineSpeed can read the terminal's settings
        // with tcgetattr while the engine holds the port.
        m_tty = ::open(ptyBoard->slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(m_tty, 0);
        prefs.setString(SerialTransport::kSelectedDeviceKey, ptyBoard->slavePath);
        createEngine(std::nullopt);
        engine->setUpdating(true);
        ASSERT_TRUE(waitUntil([&] { return engine->serialConnected(); }));
        // Each chunk the board receives, with the terminal's rate at that moment.
        board->beforeBootloader = [this](const QByteArray &) { speedAtChunk.push_back(lineSpeed()); };
    }

    // The output rate of the terminal as the kernel has it; a failing tcgetattr fails the test
    // rather than returning a made-up speed.
    speed_t lineSpeed() const
    {
        termios t{};
        EXPECT_EQ(::tcgetattr(m_tty, &t), 0);
        return ::cfgetospeed(&t);
    }

    // The link's own 921600 8N1 again, on the port and on the terminal.
    void expectLinkSettings()
    {
        // Only the last setting counts: whatever the run changed in between, it must end on the
        // link's own.
        const QStringList settings = portLog->filter(QRegularExpression(QStringLiteral("^set ")));
        ASSERT_FALSE(settings.isEmpty());
        EXPECT_EQ(settings.back(), kSetLink);
        EXPECT_EQ(lineSpeed(), speed_t(B921600));
    }

    // Each call writes a new hex file (fw1, fw2, …) so the cases of a loop never overwrite each
    // other's images.
    QString hexOf(const QByteArray &binary, quint32 address)
    {
        QString path;
        EXPECT_TRUE(makeHexWithObjcopy(QDir(dir.path()), QStringLiteral("fw%1").arg(++files), binary, address, &path));
        return path;
    }

    // What one update reported: its result, the progress messages, every progress report in order,
    // and how long it took from start to result.
    struct Run
    {
        std::optional<bool> result;
        QStringList messages;
        std::vector<FirmwareProgress> observed;
        qint64 elapsedMs = 0;
    };

    // Resets run and restarts the clock, so elapsedMs is measured from this call to the completion
    // callback.
    void start(const QString &path, FirmwareUpdateOptions options = {})
    {
        run = Run();
        clock.start();
        updater->setOptions(options);
        updater->setProgressObserver([this](const FirmwareProgress &p) { run.observed.push_back(p); });
        updater->updateFirmware(
            path, {}, [this](const QString &m) { run.messages << m; },
            [this](bool ok) {
                run.result = ok;
                run.elapsedMs = clock.elapsed();
            });
    }

    // The returned reference is to the fixture's run, which the next start overwrites; a missing
    // result after timeoutMs is recorded as a failure, not an abort.
    const Run &update(const QString &path, FirmwareUpdateOptions options = {}, int timeoutMs = 60000)
    {
        start(path, options);
        EXPECT_TRUE(waitUntil([&] { return run.result.has_value(); }, timeoutMs));
        return run;
    }

    // After any run the engine must have left its updating state and resumed supervising.
    void expectEngineRestored()
    {
        EXPECT_FALSE(engine->updating());
        EXPECT_TRUE(engine->supervisionActive());
    }

    // Captures log lines down to debug level; the verify test matches its warning line through it,
    // with the level prefix "W:".
    test::LogCapture log{LogLevel::Debug};
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    std::unique_ptr<test::UdpBoard> udpBoard;
    std::unique_ptr<test::PtyBoard> ptyBoard;
    // The logic of whichever board the test started, over the bridge or behind the terminal.
    test::BoardLogic *board = nullptr;
    std::unique_ptr<MotorControlProtocol> engine;
    std::unique_ptr<FirmwareUpdater> updater;
    std::shared_ptr<QStringList> portLog = std::make_shared<QStringList>();
    std::vector<speed_t> speedAtChunk;
    Run run;
    QElapsedTimer clock;
    int files = 0;

private:
    // -1 while no terminal has been opened, which TearDown checks before closing.
    int m_tty = -1;
};

// ---------------------------------------------------------------------------------------------
// Starting the image after writing it

TEST_F(StartFixture, aRefusedRestartCommandIsFollowedByGoToTheImagesLowestAddress)
{
    struct Case
    {
        const char *name;
        std::vector<sim::BootloaderFault> faults;
        QList<QByteArray> tail; // the last datagrams the bootloader received
        FirmwareStep outcome;
    };
    // Go carries the image's lowest address, kBase, as its address frame.
    const QByteArray address = bootloader::writeAddressFrame(kBase);
    const Case cases[] = {
        {"our bootloader restarts without a word: no Go", {}, {bytes({0xB1}), bytes({0x4E})}, FirmwareStep::Succeeded},
        {"a stock bootloader refuses 0xB1: Go starts the image",
         {{Step::Restart, Reaction::Nack}},
         {bytes({0xB1}), bytes({0x4E}), bytes({0x21}), bytes({0xDE}), address},
         FirmwareStep::Succeeded},
        {"Go refused as well", {{Step::Restart, Reaction::Nack}, {Step::Go, Reaction::Nack}},
         {bytes({0xB1}), bytes({0x4E}), bytes({0x21}), bytes({0xDE})}, FirmwareStep::WrittenNotRestarted},
        {"Go's address refused", {{Step::Restart, Reaction::Nack}, {Step::GoAddress, Reaction::Nack}},
         {bytes({0xB1}), bytes({0x4E}), bytes({0x21}), bytes({0xDE}), address}, FirmwareStep::WrittenNotRestarted},
    };
    const QByteArray image = randomBytes(1500, 21);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new engine and updater for its new board; the previous board is
        // replaced when connectOverBridge assigns udpBoard.
        updater.reset();
        engine.reset();
        sim::BootloaderOptions options;
        // The first fault goes into fault and any further ones into moreFaults, in the order the
        // case lists them.
        if (!c.faults.empty()) {
            options.fault = c.faults.front();
            options.moreFaults.assign(c.faults.begin() + 1, c.faults.end());
        }
        connectOverBridge(options);
        const Run &r = update(hexOf(image, kBase));
        // Only a Succeeded case reports true; both not-restarted outcomes report false.
        const bool started = c.outcome == FirmwareStep::Succeeded;
        EXPECT_EQ(r.result, started);
        EXPECT_EQ(updater->outcome(), c.outcome);
        ASSERT_FALSE(r.observed.empty());
        EXPECT_EQ(r.observed.back().step, c.outcome);
        // In every case the image was written at kBase, whatever happened when starting it.
        EXPECT_TRUE(board->bootloader.flash().bytes().sliced(kBase - 0x08000000, image.size()) == image);
        const QList<QByteArray> &in = board->bootloaderInput;
        ASSERT_GE(in.size(), c.tail.size());
        // The tail must be the very last datagrams received: after a refused Go, for instance,
        // nothing else may follow the Go command.
        EXPECT_EQ(in.last(c.tail.size()), c.tail);
        // The board counts a restart only when the image was started.
        EXPECT_EQ(board->restarts, started ? 1 : 0);
        if (!started) {
            // Refused at once: no 10-s wait for a board that cannot come back.
            EXPECT_LT(r.elapsedMs, FirmwareUpdater::kRestartLinkMs);
            EXPECT_EQ(r.messages.back(), kNotRestartedText);
            EXPECT_EQ(r.observed.back().message, kNotRestartedText);
            EXPECT_TRUE(board->inBootloader);
        }
        expectEngineRestored();
        // Only a started image brings the motor back for the link to find.
        if (started) {
            EXPECT_TRUE(waitUntil([&] { return engine->isConnected(); }, 10000));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A verify mismatch names the byte

TEST_F(StartFixture, aVerifyMismatchNamesTheFirstDifferingAddressAndBothBytes)
{
    connectOverBridge({});
    const QByteArray image = randomBytes(1000, 23);
    // Block 2 (0x08004200..0x080042FF) read back with byte 0x0800426B changed: mid-block.
    const qsizetype at = 0x26B;
    const auto imageByte = static_cast<quint8>(image[at]);
    const auto flashByte = static_cast<quint8>(~imageByte);
    // Runs on the chunk that is the single byte 0x11, and only while the flash still holds the
    // exact image, so the image is changed once, before it is read back; after that the comparison
    // fails and the hook returns.
    board->beforeBootloader = [&](const QByteArray &chunk) {
        const qsizetype offset = kBase - 0x08000000;
        if (chunk != bytes({0x11}) || board->bootloader.flash().bytes().sliced(offset, image.size()) != image)
            return;
        QByteArray changed = image;
        changed[at] = static_cast<char>(flashByte);
        // Page 0x4000 / 2048 = 8 is erased and rewritten with the changed image, which fits in
        // that one 2048-byte page.
        board->bootloader.flash().eraseRange(offset / 2048, 1);
        board->bootloader.flash().write(kBase, changed);
    };
    const Run &r = update(hexOf(image, kBase), {.verify = true});
    EXPECT_EQ(r.result, false);

    // Two uppercase hex digits, with a leading zero, as the mismatch text prints a byte.
    auto hex2 = [](quint8 v) { return QString::number(v, 16).rightJustified(2, QLatin1Char('0')).toUpper(); };
    const QString expected = QStringLiteral("verification failed: the flash differs from the image at 0x0800426B "
                                            "(image 0x%1, flash 0x%2)")
                                 .arg(hex2(imageByte), hex2(flashByte));
    EXPECT_EQ(expected, verifyMismatchText(0x0800426B, imageByte, flashByte));
    EXPECT_TRUE(expected.startsWith(kVerifyMismatchText));
    // The mismatch is logged exactly once, as a warning.
    EXPECT_EQ(log.matching(QStringLiteral("verification failed")), QStringList({QStringLiteral("W:") + expected}));
    EXPECT_TRUE(r.messages.contains(expected));
    ASSERT_FALSE(r.observed.empty());
    EXPECT_EQ(r.observed.back().step, FirmwareStep::Failed);
    EXPECT_EQ(r.observed.back().message, expected);
    // A failed verify does not start the image.
    EXPECT_EQ(board->restarts, 0);

    // The window shows the end reason in its language, figures and all.
    EXPECT_EQ(DwLocalizations(true).reason(expected),
              QStringLiteral("校验失败：闪存内容与固件文件不同，地址 0x0800426B（固件文件 0x%1，闪存 0x%2）")
                  .arg(hex2(imageByte), hex2(flashByte)));
    // Without the Chinese localisation the reason is passed through unchanged.
    EXPECT_EQ(DwLocalizations(false).reason(expected), expected);
}

// ---------------------------------------------------------------------------------------------
// The chip's ROM bootloader

TEST_F(StartFixture, aRomBootloaderIsWrittenAt115200EvenParityFromTheFirstByteAndStartedWithGo)
{
    openRomBoard({});
    const QByteArray image = randomBytes(3000, 25);
    const Run &r = update(hexOf(image, kBase), {.romBootloader = true});
    ASSERT_EQ(r.result, true);
    EXPECT_TRUE(board->bootloader.flash().bytes().sliced(kBase - 0x08000000, image.size()) == image);

    // Nothing before the sync byte the chip measures its rate from; no user command 177 (the
    // board was started with its boot pin), no restart command: Go to the image's base.
    const QList<QByteArray> &in = board->bootloaderInput;
    // At least the sync, the commands and the frames of a write, then Go.
    ASSERT_GE(in.size(), 4);
    EXPECT_EQ(in.first(), bytes({0x7F}));
    EXPECT_EQ(board->entered, 0);
    EXPECT_EQ(board->restarts, 1);

    // The port: the link's settings when it opened; 115200 8E1 before the first byte; every byte
    // of the dialogue at those; the link's settings again right after Go's address, before the
    // supervision looked for the motor again.
    const QStringList &ev = *portLog;
    // The ROM setting must exist and must not be the first entry: the link's setting came first,
    // when the port opened.
    const qsizetype rom = ev.indexOf(kSetRom);
    ASSERT_GT(rom, 0);
    // Exactly one setting before it, the link's own.
    EXPECT_EQ(ev.first(rom), QStringList({kSetLink}));
    // The first return to the link's setting after the ROM setting ends the dialogue.
    const qsizetype back = ev.indexOf(kSetLink, rom);
    ASSERT_GT(back, rom);
    // The first byte written at the ROM setting is the sync.
    EXPECT_EQ(ev[rom + 1], QStringLiteral("write 7f"));
    EXPECT_FALSE(ev.contains(QStringLiteral("write b1")));
    // The last three writes before the link's setting comes back: Go's command byte, its
    // complement and the address frame of kBase.
    EXPECT_EQ(ev.mid(back - 3, 3),
              QStringList({QStringLiteral("write 21"), QStringLiteral("write de"),
                           QStringLiteral("write ") + QString::fromLatin1(bootloader::writeAddressFrame(kBase).toHex(' '))}));
    // The rate does not change anywhere in the middle of the dialogue.
    EXPECT_TRUE(ev.mid(rom + 1, back - rom - 1).filter(QRegularExpression(QStringLiteral("^set "))).isEmpty());
    // The terminal took the rate for every chunk of the dialogue.
    ASSERT_EQ(speedAtChunk.size(), static_cast<size_t>(in.size()));
    for (const speed_t speed : speedAtChunk)
        EXPECT_EQ(speed, speed_t(B115200));
    expectLinkSettings();
    expectEngineRestored();
    EXPECT_TRUE(waitUntil([&] { return engine->isConnected(); }, 10000));
}

TEST_F(StartFixture, aRomUpdateGivesThePortBackWhateverTheOutcome)
{
    struct Case
    {
        const char *name;
        std::optional<sim::BootloaderFault> fault;
        // The rate passed as romBaud, with the terminal speed the first chunk must see at it.
        int baud;
        speed_t speed;
        FirmwareStep outcome;
    };
    // One run that fails while writing and one that writes the image but is refused Go, at a rate
    // other than the default.
    const Case cases[] = {
        {"a write refused", sim::BootloaderFault{Step::WriteData, Reaction::Nack, 2}, 115200, B115200, FirmwareStep::Failed},
        {"Go refused: written, not started", sim::BootloaderFault{Step::Go, Reaction::Nack}, 57600, B57600,
         FirmwareStep::WrittenNotRestarted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new engine, an empty port log and no recorded speeds, so the
        // checks below see only this case's run.
        updater.reset();
        engine.reset();
        speedAtChunk.clear();
        portLog->clear();
        openRomBoard({.fault = c.fault, .moreFaults = {}});
        const Run &r = update(hexOf(randomBytes(700, 27), kBase), {.romBootloader = true, .romBaud = c.baud});
        EXPECT_EQ(r.result, false);
        EXPECT_EQ(updater->outcome(), c.outcome);
        ASSERT_FALSE(speedAtChunk.empty());
        // The first chunk already arrived at the case's rate, so the rate was set before the sync
        // byte.
        EXPECT_EQ(speedAtChunk.front(), c.speed);
        // The parity is even at the chosen rate, not only at 115200.
        EXPECT_TRUE(portLog->contains(QStringLiteral("set %1 8E1").arg(c.baud)));
        // Neither case sends the restart command to a ROM bootloader.
        EXPECT_FALSE(portLog->contains(QStringLiteral("write b1")));
        expectLinkSettings();
        expectEngineRestored();
    }

    // An updater gone half-way gives the port back too.
    updater.reset();
    engine.reset();
    portLog->clear();
    openRomBoard({});
    // 70,000 bytes keep the run busy long enough to be interrupted after ten chunks.
    start(hexOf(randomBytes(70000, 29), kBase), {.romBootloader = true});
    ASSERT_TRUE(waitUntil([&] { return board->bootloaderInput.size() >= 10; }));
    EXPECT_EQ(lineSpeed(), speed_t(B115200));
    // Destroying the updater mid-run must itself restore the link's settings and the engine's
    // supervision.
    updater.reset();
    expectLinkSettings();
    expectEngineRestored();
}

TEST_F(StartFixture, aRomUpdateOverTheBridgeIsRefusedBeforeAnythingIsSent)
{
    connectOverBridge({});
    // A ROM bootloader needs the serial port; over the bridge the run fails with just this
    // message.
    const Run &r = update(hexOf(randomBytes(600, 31), kBase), {.romBootloader = true});
    EXPECT_EQ(r.result, false);
    EXPECT_EQ(r.messages, QStringList({kRomSerialOnlyText}));
    ASSERT_FALSE(r.observed.empty());
    EXPECT_EQ(r.observed.back().step, FirmwareStep::Failed);
    EXPECT_EQ(r.observed.back().message, kRomSerialOnlyText);
    // A short wait so that any byte still sent after the refusal would have reached the board
    // before the checks.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(board->entered, 0);
    // Nothing at all reached the bootloader, not even the sync byte.
    EXPECT_TRUE(board->bootloaderInput.isEmpty());
    expectEngineRestored();
    // The motor link over the bridge survives the refused run.
    EXPECT_TRUE(engine->isConnected());
}

} // namespace

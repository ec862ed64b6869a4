// The protocol engine in USB mode against the emulated device: link selection, every command's
// USB form, losing the device, and a device that falls silent.
#include "protocol/motor_control_protocol.h"

#include "common/clock.h"
#include "common/preferences.h"
#include "motor/runtime_registers.h"
#include "protocol/protocol_test_support.h"
#include "protocol/usb_session.h"
#include "transport/serial_port_driver.h"
#include "transport/socket_transport.h"
#include "transport/usb_transport.h"
#include "transport/usb_worker.h"
#include "usb/usb_test_support.h"

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <bit>
#include <cstdio>
#include <functional>
#include <memory>

using namespace rv;
using rv::test::bytes;
using rv::test::drainEvents;
using rv::test::LogCapture;
using rv::test::waitUntil;

namespace {

// One-byte answers the USB forms give a handler: [0] where a command went through, [1] where an id
// is missing from the map or, as the cases show, where the calibration flags are reset.
const QByteArray kZero(1, '\x00');
const QByteArray kOne(1, '\x01');

// Keys in the order of runtimeRegisterTable, so a read built from them answers with one 5-byte
// record per register in that same order; recordValue's index counts in that order too.
std::vector<int> runtimeKeys()
{
    std::vector<int> keys;
    for (const auto &r : runtimeRegisterTable())
        keys.push_back(r.key);
    return keys;
}

// The value of one id (at `index`) in a USB answer record.
double recordValue(const QByteArray &record, int index)
{
    // Each id takes 5 bytes: a tag byte, then a 4-byte value; index 2 starts at byte 10. A record
    // too short gives -1e9, which no expectation here matches, so a truncated answer fails the
    // check instead of reading as 0.
    const qsizetype at = static_cast<qsizetype>(index) * 5;
    if (record.size() < at + 5)
        return -1e9;
    // The value is little-endian: the byte after the tag is the lowest, so 01 00 00 00 gives 1.
    std::uint32_t raw = 0;
    for (int k = 0; k < 4; ++k)
        raw |= static_cast<std::uint32_t>(static_cast<unsigned char>(record[at + 1 + k])) << (8 * k);
    // Tag 1 reinterprets the bits as a float; any other tag reads them as a signed 32-bit integer,
    // so tag 0 with FF FF FF FF gives -1.
    return record[at] == 1 ? std::bit_cast<float>(raw) : static_cast<double>(static_cast<std::int32_t>(raw));
}

// Builds a MotorControlProtocol on top of the emulated board and records everything the engine
// reports: connects, disconnects, beacons, error codes and handler replies.
class UsbEngineTest : public rv::test::UsbSimFixture
{
protected:
    // The engine goes first, so its USB thread has stopped before the base fixture resets the
    // board's switches and description.
    void TearDown() override
    {
        engine.reset();
        UsbSimFixture::TearDown();
    }

    // Ticks are run by hand unless `supervise`; then the engine runs on the real clock.
    void createEngine(bool supervise = false)
    {
        // Where the engine falls back to the bridge, no simulated motor is listening: the only
        // motor these tests meet is the USB one.
        prefs.setString(QStringLiteral("bridgeAddress"), QStringLiteral("127.0.0.3"));
        // The manual clock moves only when a test calls advanceMs, so with supervision off the
        // time the engine sees is fully in the test's hands.
        const Clock &clock = supervise ? static_cast<const Clock &>(Clock::system()) : manual;
        engine = std::make_unique<MotorControlProtocol>(DwLocalizations(true), prefs, clock,
                                                        createSystemSerialPortDriver());
        // Without the timer, link selection runs only on explicit supervisionTick calls.
        if (!supervise)
            engine->cancelSupervisionTimer();
        // The two empty slots take no callback; every error code is appended in arrival order, so
        // tests can compare the whole sequence.
        engine->setCallbacks([this] { ++connected; }, [this] { ++disconnected; }, [this] { ++beacons; }, {}, {},
                             [this](int code) { errors.push_back(code); });
    }
    // Waits for both USB mode and a live link; exactly one connect must have been reported, the
    // count later tests build on.
    void connectUsb(bool supervise = false)
    {
        createEngine(supervise);
        ASSERT_TRUE(waitUntil([&] { return engine->usbMode() && engine->isConnected(); }));
        EXPECT_EQ(connected, 1);
    }

    // Replies arrive in order; an empty QByteArray is what a timed-out read delivers, which the
    // tests check for.
    ResponseHandler recorder()
    {
        return [this](const QByteArray &reply) { replies.push_back(reply); };
    }

    // Reads an endpoint on the engine's USB thread, behind everything queued before.
    std::optional<Number> deviceValue(const char *path)
    {
        // The outer optional marks that the job has finished, the inner one holds the value, which
        // is empty when the read failed. The shared_ptr keeps the slot alive for the completion
        // even if waitUntil gives up first.
        auto got = std::make_shared<std::optional<std::optional<Number>>>();
        // The job goes on the worker's queue behind earlier jobs, so any write a command queued
        // before has reached the device when this read runs.
        engine->usbSession().worker().post([p = endpointPath(path), got](UsbTransport &t) {
            const auto v = t.oGet(p);
            const std::optional<Number> n = v ? v.value() : std::nullopt;
            return UsbWorker::Completion([n, got] { *got = n; });
        });
        EXPECT_TRUE(waitUntil([&] { return got->has_value(); })) << path;
        return got->has_value() ? **got : std::nullopt;
    }
    // Returns -1e9 when the endpoint could not be read, after recording the failure, so a
    // near-comparison against a real value fails.
    double deviceNumber(const char *path)
    {
        const auto v = deviceValue(path);
        EXPECT_TRUE(v) << path;
        return v ? v->toDouble() : -1e9;
    }

    // Holds the USB thread until released, so the tests can see what does not wait for it.
    std::shared_ptr<std::atomic<bool>> blockUsbThread()
    {
        // The job sleeps in 2 ms steps until the test stores true; every job posted meanwhile
        // waits behind it, so whatever completes earlier did not need the device.
        auto release = std::make_shared<std::atomic<bool>>(false);
        engine->usbSession().worker().post([release](UsbTransport &) {
            while (!release->load())
                QThread::msleep(2);
            return UsbWorker::Completion();
        });
        return release;
    }

    // dir must be declared before prefs, since prefs is built from a path inside it; each test
    // starts with a preferences file of its own.
    LogCapture log;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    ManualClock manual;
    std::unique_ptr<MotorControlProtocol> engine;
    int connected = 0, disconnected = 0, beacons = 0;
    std::vector<int> errors;
    std::vector<QByteArray> replies;
};

// Even with a working serial device selected, three supervision ticks 2 s apart leave the engine
// in USB mode and never touch the serial port or the bridge socket.
TEST_F(UsbEngineTest, aUsbDeviceTakesPriorityAndTheSerialPortIsNeverOpened)
{
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    prefs.setString(QStringLiteral("selectedSerialDevice"), pty.slavePath);
    ASSERT_NO_FATAL_FAILURE(connectUsb());
    for (int i = 0; i < 3; ++i) {
        manual.advanceMs(2000);
        engine->supervisionTick();
        drainEvents();
    }
    EXPECT_TRUE(engine->usbMode());
    EXPECT_TRUE(engine->usbConnected());
    EXPECT_FALSE(engine->serialConnected());
    EXPECT_FALSE(engine->socketConnected());
    EXPECT_FALSE(engine->socketTransport().connected());
    EXPECT_TRUE(pty.readAll().isEmpty()) << "no BEACON, nothing at all on the serial port";
    EXPECT_EQ(beacons, 0);
    EXPECT_EQ(connected, 1);
}

// A session restart drops the link without leaving USB mode, and one tick brings it back; it
// counts as a second connect but not as a disconnect.
TEST_F(UsbEngineTest, isConnectedFollowsTheUsbTransport)
{
    ASSERT_NO_FATAL_FAILURE(connectUsb());
    // In USB mode the ASPEP state machine stays idle.
    EXPECT_EQ(engine->aspepState(), AspepState::aspepIdle);
    engine->usbSession().restart();
    ASSERT_TRUE(waitUntil([&] { return !engine->isConnected(); }));
    EXPECT_TRUE(engine->usbMode());

    engine->supervisionTick();
    ASSERT_TRUE(waitUntil([&] { return engine->isConnected(); }));
    EXPECT_TRUE(engine->usbConnected());
    EXPECT_EQ(connected, 2);
    EXPECT_EQ(disconnected, 0);
}

TEST_F(UsbEngineTest, commandsAnswerLikeTheMotorAndActOnTheDevice)
{
    ASSERT_NO_FATAL_FAILURE(connectUsb());
    MotorControlProtocol &e = *engine;
    struct Case
    {
        const char *name;
        std::function<void(ResponseHandler)> run;
        std::vector<QByteArray> replies;
        const char *path; // what the device holds afterwards (optional)
        double value;
    };
    // Each case gives the command, the replies its handler must get and, where set, an endpoint
    // and the value the device holds once the command ran.
    const Case cases[] = {
        {"cmdUserResetConfig", [&](ResponseHandler h) { e.cmdUserResetConfig(h); }, {kZero}, nullptr, 0},
        {"cmdStartMotor", [&](ResponseHandler h) { e.cmdStartMotor(h); }, {kZero}, "axis0.current_state", 8},
        {"cmdStopMotor", [&](ResponseHandler h) { e.cmdStopMotor(h); }, {kZero}, "axis0.current_state", 1},
        {"cmdFaultAck", [&](ResponseHandler h) { e.cmdFaultAck(h); }, {kZero}, "axis0.error", 0},
        {"cmdUserSetInputMode", [&](ResponseHandler h) { e.cmdUserSetInputMode(2, h); }, {kZero},
         "axis0.controller.config.input_mode", 2},
        {"cmdUserSetControlMode", [&](ResponseHandler h) { e.cmdUserSetControlMode(2, h); }, {kZero},
         "axis0.controller.config.control_mode", 2},
        {"cmdSetTargetSpeed", [&](ResponseHandler h) { e.cmdSetTargetSpeed(1.5, h); }, {kZero},
         "axis0.controller.input_vel", 1.5},
        {"cmdSetTargetTorque", [&](ResponseHandler h) { e.cmdSetTargetTorque(0.25, h); }, {kZero},
         "axis0.controller.input_torque", 0.25},
        {"cmdSetTargetPosition", [&](ResponseHandler h) { e.cmdSetTargetPosition(-2.0, h); }, {kZero},
         "axis0.controller.input_pos", -2.0},
        {"cmdUserResetFirstEncCalibration", [&](ResponseHandler h) { e.cmdUserResetFirstEncCalibration(h); },
         {kZero}, "axis0.encoder.config.pre_calibrated", 0},
        {"cmdUserResetPhaseOrderCalibration", [&](ResponseHandler h) { e.cmdUserResetPhaseOrderCalibration(h); },
         {kZero}, "axis0.motor.config.pre_calibrated", 0},
        {"cmdUserMotorCalibrated (flags reset)", [&](ResponseHandler h) { e.cmdUserMotorCalibrated(h, {}); },
         {kOne}, nullptr, 0},
        {"cmdUserGetConfigs with an id the map lacks", [&](ResponseHandler h) { e.cmdUserGetConfigs({0, 31, 1}, h); },
         {kOne}, nullptr, 0},
        {"cmdGetDataElements with an id the map lacks", [&](ResponseHandler h) { e.cmdGetDataElements(bytes({0x49, 0x00, 0x09, 0x00}), 1, h); },
         {kOne}, nullptr, 0},
    };
    for (const Case &c : cases) {
        replies.clear();
        // The handler must not run during the call itself: replies is still empty right after it
        // returns.
        c.run(recorder());
        EXPECT_TRUE(replies.empty()) << c.name << ": answered on a later turn, not inside the call";
        // Waits for the expected count, then drains events so that any extra reply would arrive
        // before the exact comparison.
        ASSERT_TRUE(waitUntil([&] { return replies.size() >= c.replies.size(); })) << c.name;
        drainEvents();
        EXPECT_EQ(replies, c.replies) << c.name;
        if (c.path) {
            // deviceNumber's read queues behind the command's write, so it sees the result.
            EXPECT_NEAR(deviceNumber(c.path), c.value, 1e-6) << c.name;
        }
    }
    EXPECT_TRUE(errors.empty());
    // None of the USB forms leaves an entry in the response-handler registry that ASPEP commands
    // use.
    EXPECT_TRUE(engine->responseHandlers().entries().empty()) << "USB forms register nothing";
}

TEST_F(UsbEngineTest, readsAnswerWithTheUsbRecord)
{
    ASSERT_NO_FATAL_FAILURE(connectUsb());
    // 73 (state) reads key 72; 1425 the bus voltage; 1489 the temperatures (no endpoint).
    engine->cmdGetDataElements(bytes({0x49, 0x00, 0x91, 0x05, 0xD1, 0x05}), 3, recorder());
    // Both reads answer through the recorder in issue order.
    engine->cmdUserGetConfigs({0, 128, 4}, recorder());
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 2; }));
    // Three ids give 3 × 5 + 1 = 16 bytes: a record per id and one byte after them.
    ASSERT_EQ(replies[0].size(), 16);
    // Tag 0: the state is read as the integer 1.
    EXPECT_EQ(replies[0][0], '\x00');
    EXPECT_EQ(recordValue(replies[0], 0), 1.0);
    // Tag 1: the bus voltage is a float near 24 V.
    EXPECT_EQ(replies[0][5], '\x01');
    EXPECT_NEAR(recordValue(replies[0], 1), 24.0, 1.0);
    // The temperatures have no endpoint: their record is all zeros, and the final byte is zero
    // too.
    EXPECT_EQ(replies[0].mid(10), bytes({0, 0, 0, 0, 0, 0}));

    // Three records again: the integer 21, a float near 0.1, and a zero record.
    ASSERT_EQ(replies[1].size(), 16);
    EXPECT_EQ(recordValue(replies[1], 0), 21.0);
    EXPECT_NEAR(recordValue(replies[1], 1), 0.1, 1e-6);
    EXPECT_EQ(replies[1][5], '\x01');
    EXPECT_EQ(recordValue(replies[1], 2), 0.0);
}

TEST_F(UsbEngineTest, commandsWithResultsAndWithoutHandlers)
{
    ASSERT_NO_FATAL_FAILURE(connectUsb());
    int inputMode = -2, controlMode = -2, direction = -2;
    bool calibrated = false;
    QString firmware, hardware;
    engine->cmdUserGetInputMode(recorder(), [&](int m) { inputMode = m; });
    engine->cmdUserGetControlMode(recorder(), [&](int m) { controlMode = m; });
    engine->cmdGetDirection([&](int d) { direction = d; });
    engine->cmdUserMotorCalibrated(recorder(), [&](bool c) { calibrated = c; });
    engine->cmdUserGetFirmwareVersion([&](const QString &v) { firmware = v; });
    engine->cmdUserGetHardwareVersion([&](const QString &v) { hardware = v; });
    // The hardware version is asked for last; the USB worker runs jobs in posting order, so once
    // it is set every earlier result has arrived.
    ASSERT_TRUE(waitUntil([&] { return !hardware.isEmpty(); }));
    // Only the three commands given a recorder answer; the other three take only a result
    // callback.
    EXPECT_EQ(replies, (std::vector<QByteArray>{kZero, kZero, kZero}));
    EXPECT_EQ(inputMode, 1);
    EXPECT_EQ(controlMode, 3);
    EXPECT_EQ(direction, 1);
    EXPECT_TRUE(calibrated);
    EXPECT_EQ(firmware, QStringLiteral("0.5.6"));
    EXPECT_EQ(hardware, QStringLiteral("3.6.56"));

    // MIT control, zero and calibration have no handler; the device shows what they did.
    engine->cmdUserMitPositionCtrl(0.5, 1.0, 0.2, 12.0, 0.4);
    // The MIT arguments land as 0.5 in input_pos, 0.2 in input_torque, 12 in kp and 0.4 in kd.
    EXPECT_NEAR(deviceNumber("axis0.controller.input_mit_kp"), 12.0, 1e-6);
    EXPECT_NEAR(deviceNumber("axis0.controller.input_mit_kd"), 0.4, 1e-6);
    EXPECT_NEAR(deviceNumber("axis0.controller.input_torque"), 0.2, 1e-6);
    EXPECT_NEAR(deviceNumber("axis0.controller.input_pos"), 0.5, 1e-6);

    engine->cmdUserMitZero(recorder());
    // Both sides are read after the zeroing, each queued behind it.
    EXPECT_EQ(deviceNumber("axis0.encoder.config.index_offset"), deviceNumber("axis0.encoder.pos_estimate"));
    engine->cmdUserCalibrateMotor();
    EXPECT_NE(deviceNumber("axis0.current_state"), 1.0) << "a calibration step is running";
    // cmdUserMitZero was given a recorder, yet it never called it.
    EXPECT_EQ(replies.size(), 3u) << "no handler was called";
    EXPECT_TRUE(errors.empty());
}

TEST_F(UsbEngineTest, savingLetsGoOfTheDeviceAndTheNextTickConnectsAgain)
{
    ASSERT_NO_FATAL_FAILURE(connectUsb());
    // Parameters: [1] for the id the map lacks, nothing for the one without an endpoint, then
    // [0] once saved.
    engine->cmdUserSetConfigs({{31, Number::integer(1)}, {4, Number::integer(9)}, {18, Number::integer(7)}},
                              recorder());
    // The id the map lacks answers [1]; the one without an endpoint gets no reply; the save
    // answers [0].
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ(replies, (std::vector<QByteArray>{kOne, kZero}));
    // The save drops the link, and the next tick connects again.
    ASSERT_TRUE(waitUntil([&] { return !engine->isConnected(); })) << "restart 100 ms after the save";
    engine->supervisionTick();
    ASSERT_TRUE(waitUntil([&] { return engine->isConnected(); }));
    // The 7 written in the set is still on the device after the restart.
    EXPECT_EQ(deviceNumber("axis0.config.can.node_id"), 7.0);

    // The reset passes an empty handler; the save then sets the flag back to 1.
    engine->cmdUserResetFirstEncCalibration({});
    engine->cmdUserSaveCalibrated();
    ASSERT_TRUE(waitUntil([&] { return !engine->isConnected(); })) << "restart 100 ms after the save";
    engine->supervisionTick();
    ASSERT_TRUE(waitUntil([&] { return engine->isConnected(); }));
    EXPECT_EQ(deviceNumber("axis0.encoder.config.pre_calibrated"), 1.0);
    // The first connect plus one reconnect after each save; neither save counts as a disconnect.
    EXPECT_EQ(connected, 3);
    EXPECT_EQ(disconnected, 0);
}

TEST_F(UsbEngineTest, targetsAreAnsweredAtOnceAndWrittenBehind)
{
    // With the USB thread held, the handler still gets [0], so a target is answered before it is
    // written; after the release the device holds the value.
    ASSERT_NO_FATAL_FAILURE(connectUsb());
    const auto release = blockUsbThread();
    engine->cmdSetTargetSpeed(3.25, recorder());
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 1; })) << "the handler does not wait for the device";
    EXPECT_EQ(replies[0], kZero);
    release->store(true);
    EXPECT_NEAR(deviceNumber("axis0.controller.input_vel"), 3.25, 1e-6);
}

TEST_F(UsbEngineTest, aReadWaitingBehindABusyDeviceIsReplacedByTheSameNewerRead)
{
    ASSERT_NO_FATAL_FAILURE(connectUsb());
    const auto release = blockUsbThread();
    // The same id list each time; only the second argument differs (0, 1, 2).
    const QByteArray ids = elementIdBytes(runtimeKeys());
    for (int i = 0; i < 3; ++i)
        engine->cmdGetDataElements(ids, i, recorder());
    // While the thread is held, each newer call replaces the waiting one, and the replaced two
    // answer with an empty reply.
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 2; }));
    EXPECT_TRUE(replies[0].isEmpty() && replies[1].isEmpty()) << "the replaced reads time out";
    release->store(true);
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 3; }));
    // Only the last read reaches the device: a full record of kRuntimeRegisterCount × 5 + 1 bytes.
    EXPECT_EQ(replies[2].size(), static_cast<qsizetype>(kRuntimeRegisterCount * 5 + 1));
}

TEST_F(UsbEngineTest, failedOperationsReportErrorCodeOne)
{
    ASSERT_NO_FATAL_FAILURE(connectUsb());
    // With the board unplugged, both commands report error code 1. Start calls no handler; the
    // target answers [0] before its write fails.
    rv::test::setSimSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", true);
    engine->cmdStartMotor(recorder());
    engine->cmdSetTargetSpeed(1.0, recorder());
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 2; }));
    EXPECT_EQ(errors, (std::vector<int>{1, 1}));
    EXPECT_EQ(replies, (std::vector<QByteArray>{kZero})) << "start: no handler; target: [0] at once";
}

TEST_F(UsbEngineTest, noBeaconAndNoResponseSweepInUsbMode)
{
    ASSERT_NO_FATAL_FAILURE(connectUsb());
    // Setting data elements has no USB form: refused like any ASPEP command without a link, and
    // its handler stays registered, but no sweep times it out while in USB mode.
    engine->cmdSetDataElements({{0x49, Number::integer(1)}}, 2, recorder());
    // Code 15 is the refusal the engine gives an ASPEP command without a link.
    ASSERT_TRUE(waitUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<int>{15});
    // Six seconds of ticks would normally sweep the handler away; in USB mode it stays, and no
    // beacon is sent.
    for (int i = 0; i < 3; ++i) {
        manual.advanceMs(2000);
        engine->supervisionTick();
    }
    drainEvents();
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(engine->responseHandlers().size(), 1u);
    EXPECT_EQ(beacons, 0);
}

TEST_F(UsbEngineTest, losingTheDeviceLeavesUsbModeWithOneDisconnect)
{
    // The motor model's runtime reads find the device gone: a few failed reads in a row and the
    // device counts as lost.
    const auto readFails = [this] {
        // Up to 10 reads, stopping once the link is down; each must get exactly one reply, and an
        // empty one, never a record.
        for (int read = 0; read < 10 && engine->isConnected(); ++read) {
            const std::size_t before = replies.size();
            engine->cmdGetDataElements(elementIdBytes(runtimeKeys()), 0, recorder());
            ASSERT_TRUE(waitUntil([&] { return replies.size() > before; }));
            EXPECT_TRUE(replies.back().isEmpty());
        }
        // The log reason says three failed reads in a row end the link; the loop only guarantees
        // that it ended.
        ASSERT_TRUE(waitUntil([&] { return !engine->isConnected(); }));
    };
    const auto idle = [this] {
        // Waits for the USB worker's queue to empty, then runs the events its completions posted.
        waitUntil([&] { return engine->usbSession().worker().pendingJobs() == 0; });
        drainEvents();
    };
    struct Case
    {
        const char *name;
        std::function<void()> lose;
        const char *reason;
    };
    const Case cases[] = {
        {"unplugged",
         [&] {
             rv::test::setSimSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", true);
             readFails();
         },
         "the device does not answer: 3 reads in a row failed"},
        {"gone into DFU mode",
         [&] {
             // After this command the device stops answering, and the reads that follow fail as if
             // it were unplugged.
             engine->cmdUserEnterDfuMode();
             readFails();
         },
         "the device does not answer: 3 reads in a row failed"},
        // Found missing by a probe before any connect attempt: the transport pass itself leaves.
        {"unplugged after a restart",
         [&] {
             rv::test::setSimSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", true);
             // The restart drops the link; the probe from isAvailable then finds no device, and
             // its result is not needed, only its effect on the session.
             engine->usbSession().restart();
             ASSERT_TRUE(waitUntil([&] { return !engine->isConnected(); }));
             engine->usbSession().isAvailable();
             idle();
         },
         "no USB device"},
    };
    // Each case gets a state file of its own and fresh counters, so no board state or count
    // carries over from the case before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir board;
        qputenv("ROTAVISOR_USB_SIM_STATE", board.filePath(QStringLiteral("board.json")).toLocal8Bit());
        connected = disconnected = 0;
        ASSERT_NO_FATAL_FAILURE(connectUsb());

        ASSERT_NO_FATAL_FAILURE(c.lose());
        // Four ticks, 2 s apart on the manual clock, let the engine act on the loss and go on with
        // link selection.
        for (int i = 0; i < 4; ++i) {
            manual.advanceMs(2000);
            engine->supervisionTick();
            idle();
        }
        EXPECT_FALSE(engine->usbMode());
        EXPECT_FALSE(engine->usbConnected());
        EXPECT_FALSE(engine->isConnected());
        // Exactly one disconnect for the lost device, and exactly one log line giving the case's
        // reason.
        EXPECT_EQ(disconnected, 1);
        EXPECT_TRUE(waitUntil([&] { return engine->socketConnected(); })) << "the selection went on to the bridge";
        EXPECT_EQ(log.count(QStringLiteral("I:USB mode off (") + QLatin1String(c.reason) + QLatin1Char(')')), 1);

        // Back on the bus: the next ticks find it and USB mode starts again.
        rv::test::setSimSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", false);
        // A state file not used before, so the board found again starts from its initial state.
        qputenv("ROTAVISOR_USB_SIM_STATE", board.filePath(QStringLiteral("fresh-board.json")).toLocal8Bit());
        for (int i = 0; i < 2; ++i) {
            engine->supervisionTick();
            idle();
        }
        ASSERT_TRUE(waitUntil([&] { return engine->usbMode() && engine->isConnected(); }));
        // The device found again counts as a second connect, with no further disconnect.
        EXPECT_EQ(connected, 2);
        EXPECT_EQ(disconnected, 1);
        // Destroyed before the next case builds its own engine, and the debug log is cleared.
        engine.reset();
        DebugLogger::clear();
    }
}

TEST_F(UsbEngineTest, anUnpluggedDeviceIsNoticedByTheNextProbesIdleOrBusy)
{
    // Idle: nothing but the probe talks to the device. Busy: runtime reads are on their way; each
    // must reach its handler as a failure (the time-out's empty answer), never as a record of
    // zeros (a live motor at 0 V and 0 °C).
    struct Case
    {
        const char *name;
        int reads;
    };
    // Idle sends no reads; busy sends three after the unplug, each of which must come back empty.
    for (const Case c : {Case{"idle", 0}, Case{"busy", 3}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir board;
        qputenv("ROTAVISOR_USB_SIM_STATE", board.filePath(QStringLiteral("board.json")).toLocal8Bit());
        connected = disconnected = 0;
        replies.clear();
        ASSERT_NO_FATAL_FAILURE(connectUsb());

        rv::test::setSimSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", true);
        for (int i = 0; i < c.reads; ++i)
            engine->cmdGetDataElements(elementIdBytes(runtimeKeys()), i, recorder());
        // The first tick's probe finds the device gone; the second tick acts on it (with the
        // supervision timer running, the probe's answer starts a transport pass at once).
        for (int i = 0; i < 2; ++i) {
            // Ticks 2 s apart on the manual clock; each waits for the USB queue to empty and then
            // runs the posted events.
            manual.advanceMs(2000);
            engine->supervisionTick();
            waitUntil([&] { return engine->usbSession().worker().pendingJobs() == 0; });
            drainEvents();
        }
        EXPECT_FALSE(engine->usbMode());
        EXPECT_FALSE(engine->isConnected());
        EXPECT_EQ(disconnected, 1);
        // Every pending read gets exactly one reply, and each is empty; a hex dump is printed for
        // any that is not.
        ASSERT_EQ(replies.size(), static_cast<std::size_t>(c.reads));
        for (const QByteArray &reply : replies)
            EXPECT_TRUE(reply.isEmpty()) << reply.toHex().toStdString();

        // The switch goes off again before the next case connects.
        rv::test::setSimSwitch("ROTAVISOR_USB_SIM_UNPLUGGED", false);
        engine.reset();
        DebugLogger::clear();
    }
}

// A QTimer ticking every 10 ms; the longest gap between two ticks is the longest time the event
// loop was kept from running.
class StallMeter
{
public:
    // The clock starts just before the timer, so the first gap is measured from construction.
    StallMeter()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            // Keeps the largest interval between two timer ticks; a tick late by 500 ms shows up
            // as a gap of about 510 ms.
            m_maxGapMs = std::max(m_maxGapMs, now - m_lastMs);
            m_lastMs = now;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 maxGapMs() const { return m_maxGapMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastMs = 0;
    qint64 m_maxGapMs = 0;
};

TEST_F(UsbEngineTest, aSilentDeviceIsDroppedAndFoundAgainWithoutStallingTheEventLoop)
{
    // Supervision on the real clock: the engine finds the loss and the return by itself.
    ASSERT_NO_FATAL_FAILURE(connectUsb(true));
    StallMeter meter;

    // The motor model's status checker: a runtime read every 100 ms while the link is up,
    // without waiting for the previous answer.
    const QByteArray ids = elementIdBytes(runtimeKeys());
    QElapsedTimer sent;
    sent.start();
    // Timing counts only replies with data that arrive before the device goes silent.
    qint64 healthyMaxMs = 0, healthyTotalMs = 0;
    int healthyReads = 0;
    bool silent = false;
    QTimer poll;
    poll.setInterval(100);
    // Every 100 ms a full runtime read goes out without waiting for the previous answer, but only
    // while the engine reports a link.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!engine->isConnected())
            return;
        const qint64 start = sent.elapsed();
        engine->cmdGetDataElements(ids, 0, [&, start](const QByteArray &reply) {
            replies.push_back(reply);
            // Empty replies are the time-outs; they and all replies after the silence starts are
            // left out of the healthy timings.
            if (!silent && !reply.isEmpty()) {
                const qint64 took = sent.elapsed() - start;
                healthyMaxMs = std::max(healthyMaxMs, took);
                healthyTotalMs += took;
                ++healthyReads;
            }
        });
    });
    poll.start();
    // Twenty healthy reads give a baseline before silencing the device.
    ASSERT_TRUE(waitUntil([&] { return healthyReads >= 20; }));

    silent = true;
    rv::test::setSimSwitch("ROTAVISOR_USB_SIM_SILENT", true);
    // A silent device takes longer to fail than an unplugged one, hence the 30 s limit.
    ASSERT_TRUE(waitUntil([&] { return !engine->isConnected(); }, 30000)) << "failed reads in a row drop the device";
    ASSERT_TRUE(waitUntil([&] { return disconnected == 1; }, 30000)) << "the motor model hears of the loss";
    EXPECT_FALSE(engine->usbMode());
    // While the device stays silent it never counts as connected again.
    waitUntil([&] { return connected > 1; }, 3000);
    // The 3 s wait above is expected to time out: no reconnect while the device stays silent.
    EXPECT_EQ(connected, 1);

    rv::test::setSimSwitch("ROTAVISOR_USB_SIM_SILENT", false);
    // With the switch off, supervision alone must find the device and connect again.
    ASSERT_TRUE(waitUntil([&] { return connected >= 2 && engine->isConnected(); }, 30000))
        << "the supervision looked for the device again";
    // Replies from before the reconnect are dropped; the next reply with data is from the device
    // found again.
    replies.clear();
    ASSERT_TRUE(waitUntil([&] { return !replies.empty() && !replies.back().isEmpty(); }));
    // Index 3 in runtimeKeys order holds the bus voltage, a float near 24 V.
    EXPECT_NEAR(recordValue(replies.back(), 3), 24.0, 2.0) << "bus voltage read again";
    EXPECT_TRUE(engine->usbMode());
    EXPECT_EQ(disconnected, 1);
    EXPECT_EQ(connected, 2);

    // healthyReads is at least 20 here, so the mean never divides by zero.
    std::printf("[ measured ] healthy runtime read (19 registers): mean %.1f ms, max %lld ms over %d reads\n",
                static_cast<double>(healthyTotalMs) / healthyReads, static_cast<long long>(healthyMaxMs), healthyReads);
    std::printf("[ measured ] longest event-loop stall with a silent device: %lld ms\n",
                static_cast<long long>(meter.maxGapMs()));
    // The event loop must never have been held for 1200 ms or more, even while reads to a silent
    // device were timing out.
    EXPECT_LT(meter.maxGapMs(), 1200);
}

} // namespace

// The engine against its real transports: the socket transport bound at 0.0.0.0:4001 talking to a
// UDP "motor" at 127.0.0.2:4001 (this executable holds the udp4001 resource lock), and the serial
// transport on a pseudo-terminal. Time is a ManualClock; the 2 s timer is cancelled and ticks and
// watchdog runs are made explicitly.
#include "protocol/motor_control_protocol.h"

#include "common/clock.h"
#include "common/preferences.h"
#include "protocol/protocol_test_support.h"
#include "transport/serial_port_driver.h"
#include "transport/serial_transport.h"
#include "transport/socket_transport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <vector>

using namespace rv;
using rv::test::bytes;
using rv::test::dataPacket;
using rv::test::drainEvents;
using rv::test::LogCapture;
using rv::test::response;
using rv::test::waitUntil;

namespace {

// Lets a few real milliseconds pass with the loop running (to show that nothing arrives).
void settle(int ms = 150)
{
    // The predicate is never true, so this always runs the event loop for the full time and then
    // returns.
    waitUntil([] { return false; }, ms);
}

class EngineFixture : public ::testing::Test
{
protected:
    // The supervision timer is cancelled so that only explicit supervisionTick and pingWatchdog
    // calls move the engine on, in step with the ManualClock. The callbacks count connections,
    // losses, beacons and PINGs, and record data-log records and error codes.
    void createEngine(bool chinese = true)
    {
        engine = std::make_unique<MotorControlProtocol>(DwLocalizations(chinese), prefs, clock,
                                                        createSystemSerialPortDriver());
        engine->cancelSupervisionTimer();
        engine->setCallbacks([this] { ++connected; }, [this] { ++disconnected; }, [this] { ++beacons; },
                             [this] { ++pings; },
                             [this](quint32 t, quint16 w, const QByteArray &d) { dataLogs.push_back({t, w, d}); },
                             [this](int code) { errors.push_back(code); });
    }

    // One record given to the data-log callback: the timestamp from the payload's first four
    // bytes, the trailer from its last two, and the bytes in between.
    struct DataLog
    {
        quint32 timestamp;
        quint16 trailer;
        QByteArray data;
    };

    LogCapture log;
    QTemporaryDir dir;
    // Built from dir's path, so dir must be declared first. The engine then reads its serial
    // selection from this fresh file and not from real settings.
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    ManualClock clock;
    // Declared after prefs and clock, so it is destroyed before them.
    std::unique_ptr<MotorControlProtocol> engine;
    int connected = 0, disconnected = 0, beacons = 0, pings = 0;
    std::vector<int> errors;
    std::vector<DataLog> dataLogs;
};

class SocketEngineTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The UDP motor must own its address before the engine starts, or the socket has no peer
        // to talk to.
        ASSERT_TRUE(motor.bound) << "127.0.0.2:4001 must be free";
        createEngine();
        ASSERT_TRUE(waitUntil([&] { return engine->socketConnected() && engine->socketTransport().connected(); }));
    }

    // BEACON, BEACON, PING, PING: the link is up.
    void handshake()
    {
        engine->supervisionTick(); // idle: BEACON
        ASSERT_TRUE(motor.waitFor(aspep::hostBeacon()));
        motor.send(test::motorBeacon());
        ASSERT_TRUE(motor.waitFor(aspep::hostPing()));
        // After the motor's BEACON the engine answers with a PING and is configured, but it counts
        // as connected only once the motor's PING comes back.
        ASSERT_EQ(engine->aspepState(), AspepState::aspepConfigured);
        EXPECT_FALSE(engine->isConnected());
        motor.send(test::motorPing());
        ASSERT_TRUE(waitUntil([&] { return connected == 1; }));
        // Clearing the capture makes later waitFor calls see only traffic sent after the
        // handshake.
        motor.clear();
    }

    test::UdpMotor motor;
};

} // namespace

TEST_F(SocketEngineTest, handshakeBringsTheLinkUpAndCallsConnectedOnce)
{
    EXPECT_EQ(engine->aspepState(), AspepState::aspepIdle);
    EXPECT_FALSE(engine->serialConnected());
    EXPECT_FALSE(engine->usbMode());
    EXPECT_FALSE(engine->usbConnected());
    ASSERT_NO_FATAL_FAILURE(handshake());
    EXPECT_EQ(engine->aspepState(), AspepState::aspepConnected);
    EXPECT_TRUE(engine->isConnected());
    EXPECT_EQ(beacons, 1);
    EXPECT_EQ(disconnected, 0);
    // The motor's default beacon is expected to announce a sync-tx size of 448 bytes.
    EXPECT_EQ(engine->receiver().syncTxSize(), 448);
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains("D:_init()"));
    EXPECT_TRUE(lines.contains("D:BEACON received(state=ASPEP_sm_type.aspepIdle, version: 2, CRC: 0, syncRx: 256, "
                               "syncTx: 448, async: 2048)"));
    EXPECT_TRUE(lines.contains("D:PING received(state=ASPEP_sm_type.aspepConfigured)"));
    EXPECT_TRUE(lines.contains("V:_packetFromMotor(packetLen: 4, rxBufferLen: 4, packet: [6, 0, 0, 96])"));
}

TEST_F(SocketEngineTest, supervisionTimersArePreciseAndNeverFireEarly)
{
    // A coarse timer may fire 5 % early: PINGs 1.9 s apart, a watchdog at 190 ms.
    const struct
    {
        const char *what;
        const QTimer &timer;
        int intervalMs;
        bool singleShot;
    } timers[] = {
        {"supervision", engine->supervisionTimer(), 2000, false},
        {"PING watchdog", engine->pingWatchdogTimer(), 200, true},
    };
    for (const auto &t : timers) {
        EXPECT_EQ(t.timer.timerType(), Qt::PreciseTimer) << t.what;
        EXPECT_EQ(t.timer.interval(), t.intervalMs) << t.what;
        EXPECT_EQ(t.timer.isSingleShot(), t.singleShot) << t.what;
    }
}

// A beacon on a live link only updates the sizes: field 0 gives 32 bytes, no PING is sent in
// answer, and the state stays connected.
TEST_F(SocketEngineTest, beaconWhileConnectedUpdatesSizesOnly)
{
    ASSERT_NO_FATAL_FAILURE(handshake());
    motor.send(test::motorBeacon(0));
    ASSERT_TRUE(waitUntil([&] { return engine->receiver().syncTxSize() == 32; }));
    settle();
    EXPECT_TRUE(motor.received().isEmpty()); // no PING in answer
    EXPECT_EQ(engine->aspepState(), AspepState::aspepConnected);
}

TEST_F(SocketEngineTest, silentMotorIsDeclaredLostByTheFirstWatchdogRunPastThreeSeconds)
{
    ASSERT_NO_FATAL_FAILURE(handshake());
    // Timeline from the last answer: the PING goes out at 2.0 s and the watchdog runs at 2.2 s,
    // under three seconds, so the link holds. The next PING goes out at 4.0 s and the watchdog at
    // 4.2 s declares the loss.
    clock.advanceMs(2000);
    engine->supervisionTick();
    EXPECT_EQ(pings, 1);
    ASSERT_TRUE(motor.waitFor(aspep::hostPing()));
    clock.advanceMs(200);
    engine->pingWatchdog();
    EXPECT_EQ(engine->aspepState(), AspepState::aspepConnected);

    clock.advanceMs(1800);
    engine->supervisionTick();
    clock.advanceMs(200); // 4.2 s after the last answer
    motor.clear();
    engine->pingWatchdog();
    // The loss sends the engine back to idle, fires the disconnected callback once, and sends a
    // new BEACON.
    EXPECT_EQ(engine->aspepState(), AspepState::aspepIdle);
    EXPECT_EQ(disconnected, 1);
    EXPECT_TRUE(motor.waitFor(aspep::hostBeacon()));
    EXPECT_FALSE(engine->isConnected());
}

TEST_F(SocketEngineTest, motorThatAnswersEveryPingStaysConnected)
{
    ASSERT_NO_FATAL_FAILURE(handshake());
    for (int tick = 0; tick < 4; ++tick) {
        // The ticks land 2000 ms apart (1800 + 200 from the watchdog step), which matches the
        // supervision interval.
        clock.advanceMs(tick == 0 ? 2000 : 1800);
        engine->supervisionTick();
        ASSERT_TRUE(motor.waitFor(aspep::hostPing()));
        motor.clear();
        motor.send(test::motorPing());
        // Waiting until the answer's time equals now makes sure the PING was processed before the
        // clock moves.
        ASSERT_TRUE(waitUntil([&] { return engine->lastPingTimeMs() == clock.nowMs(); }));
        clock.advanceMs(200);
        engine->pingWatchdog();
    }
    EXPECT_EQ(engine->aspepState(), AspepState::aspepConnected);
    EXPECT_EQ(disconnected, 0);
    EXPECT_EQ(pings, 4);
}

// The same three-second rule applies before the link is up: the disconnected callback fires once
// even though connected never did.
TEST_F(SocketEngineTest, motorThatAnswersTheBeaconButNeverThePingFallsBackToIdle)
{
    engine->supervisionTick();
    ASSERT_TRUE(motor.waitFor(aspep::hostBeacon()));
    motor.send(test::motorBeacon());
    ASSERT_TRUE(waitUntil([&] { return engine->aspepState() == AspepState::aspepConfigured; }));

    clock.advanceMs(2000);
    engine->supervisionTick(); // configured: PING, watchdog armed
    EXPECT_EQ(pings, 1);
    clock.advanceMs(200);
    engine->pingWatchdog();
    EXPECT_EQ(engine->aspepState(), AspepState::aspepConfigured);
    clock.advanceMs(1800);
    engine->supervisionTick();
    clock.advanceMs(200);
    engine->pingWatchdog();
    EXPECT_EQ(engine->aspepState(), AspepState::aspepIdle);
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(disconnected, 1);
}

TEST_F(SocketEngineTest, requestsLeaveAsAspepDataPacketsAndResponsesReachTheirHandlers)
{
    ASSERT_NO_FATAL_FAILURE(handshake());

    engine->cmdGetDataElements(bytes({73, 0, 25, 0}), 3, {});
    ASSERT_TRUE(motor.waitFor(dataPacket(bytes({0x11, 0x30, 0x49, 0x00, 0x19, 0x00}))));

    std::vector<QByteArray> started;
    engine->cmdStartMotor([&](const QByteArray &r) { started.push_back(r); });
    // The raw bytes equal framePayload(kData, startMotor()) from the codec checks.
    ASSERT_TRUE(motor.waitFor(bytes({0x29, 0x00, 0x00, 0xE0, 0x19, 0x00})));
    motor.send(response(bytes({0x00, 0x19, 0x00})));
    ASSERT_TRUE(waitUntil([&] { return !started.empty(); }));
    // The handler receives the response without its last two bytes, here 00 19 00 becoming 00.
    EXPECT_EQ(started, std::vector<QByteArray>{bytes({0x00})});

    engine->cmdUserCmd(2, {}, {});
    ASSERT_TRUE(motor.waitFor(dataPacket(bytes({0x01, 0x01, 0x02}))));

    engine->cmdUserSetConfigs({{0, Number::integer(21)}, {128, Number::real(0.1)}}, {});
    ASSERT_TRUE(motor.waitFor(dataPacket(bytes({0x01, 0x01, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x80, 0xCD, 0xCC,
                                                0xCC, 0x3D}))));

    engine->cmdUserMitZero({});
    ASSERT_TRUE(motor.waitFor(dataPacket(bytes({0x01, 0x01, 0x06, 0x01, 0x00}))));
    engine->cmdUserResetPhaseOrderCalibration({});
    ASSERT_TRUE(motor.waitFor(dataPacket(bytes({0x01, 0x01, 0x0A, 0x01}))));

    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains("D:cmdGetDataElements(data: [73, 0, 25, 0], resHashCode: 3)"));
    EXPECT_TRUE(lines.contains("V:_sendCmd(cmd: [17, 48, 73, 0, 25, 0])"));
    EXPECT_TRUE(lines.contains("D:cmdStartMotor()"));
    EXPECT_TRUE(lines.contains("D:cmdUserCmd(userCmdId: 2, data: [], resHashCode: 0)"));
    EXPECT_TRUE(lines.contains("D:cmdUserSetConfigs(configItems: {0: 21, 128: 0.1})"));
    EXPECT_TRUE(lines.contains("D:cmdUserMitZero(zeroPos: 361)"));
    EXPECT_TRUE(errors.empty());
}

// The second request's handler is expected to replace the first. The first response reaches the
// second handler, and the second response finds no handler and is logged.
TEST_F(SocketEngineTest, twoUserGetConfigsBackToBackShareOneEntry)
{
    ASSERT_NO_FATAL_FAILURE(handshake());
    std::vector<QByteArray> first, second;
    engine->cmdUserGetConfigs({1}, [&](const QByteArray &r) { first.push_back(r); });
    engine->cmdUserGetConfigs({2}, [&](const QByteArray &r) { second.push_back(r); });
    ASSERT_TRUE(motor.waitFor(dataPacket(bytes({0x01, 0x01, 0x01, 0x02}))));
    motor.send(response(bytes({0x0A, 0, 0, 0, 0x00, 0x01, 0x01})));
    motor.send(response(bytes({0x0B, 0, 0, 0, 0x00, 0x01, 0x01})));
    ASSERT_TRUE(waitUntil([&] { return log.count("W:没有响应处理回调(cmd: 256, hash: 0)") == 1; }));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<QByteArray>{bytes({0x0A, 0, 0, 0, 0x00})});
    EXPECT_TRUE(log.lines().contains("D:cmdUserGetConfigs(data: [2])"));
}

// With no link the request is not sent. Code 15 is reported on a later event-loop turn, and the
// handler stays registered until the sweep calls it with an empty payload once 2001 ms have
// passed.
TEST_F(SocketEngineTest, commandWhileNotConnectedReportsCode15LaterAndItsHandlerTimesOut)
{
    std::vector<QByteArray> calls;
    engine->cmdStartMotor([&](const QByteArray &r) { calls.push_back(r); });
    EXPECT_TRUE(errors.empty()); // never inside the call
    drainEvents();
    EXPECT_EQ(errors, std::vector<int>{15});
    settle();
    EXPECT_TRUE(motor.received().isEmpty());

    clock.advanceMs(2001);
    engine->supervisionTick();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].isEmpty());
}

// 1000 ms is not yet past the limit, but 2001 ms is, so that tick calls the handler once with an
// empty array.
TEST_F(SocketEngineTest, unansweredRequestIsSweptByASupervisionTick)
{
    ASSERT_NO_FATAL_FAILURE(handshake());
    std::vector<QByteArray> calls;
    engine->cmdStopMotor([&](const QByteArray &r) { calls.push_back(r); });
    clock.advanceMs(1000);
    engine->supervisionTick();
    EXPECT_TRUE(calls.empty());
    clock.advanceMs(1001);
    engine->supervisionTick();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].isEmpty());
}

TEST_F(SocketEngineTest, fourthHeaderCrcErrorClosesTheTransportsWithoutDisconnectedCallback)
{
    ASSERT_NO_FATAL_FAILURE(handshake());
    // The first three bad headers only raise packetFailCnt. The fourth closes the transports,
    // resets the counter and the receiver, and reports no disconnect.
    for (int i = 1; i <= 3; ++i) {
        motor.send(test::badHeader());
        ASSERT_TRUE(waitUntil([&] { return engine->packetFailCnt() == i; }));
    }
    EXPECT_EQ(engine->aspepState(), AspepState::aspepConnected);
    motor.send(test::badHeader());
    ASSERT_TRUE(waitUntil([&] { return engine->aspepState() == AspepState::aspepIdle; }));
    EXPECT_EQ(engine->packetFailCnt(), 0);
    EXPECT_EQ(engine->receiver().aspepTlState(), AspepTlState::waitingPacket);
    EXPECT_FALSE(engine->socketTransport().connected());
    EXPECT_EQ(disconnected, 0);
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.count("V:_checkPacketFailover(packetFailCnt: 3)"), 1);
    EXPECT_EQ(lines.count("V:_checkPacketFailover(packetFailCnt: 0)"), 1);
    EXPECT_TRUE(lines.contains("W:socket连接断开!"));

    // The next tick reconnects.
    engine->supervisionTick();
    EXPECT_TRUE(waitUntil([&] { return engine->socketTransport().connected(); }));
}

TEST_F(SocketEngineTest, aPingAfterThreeFaultsResetsTheCounter)
{
    ASSERT_NO_FATAL_FAILURE(handshake());
    for (int i = 1; i <= 3; ++i)
        motor.send(test::nack(2));
    ASSERT_TRUE(waitUntil([&] { return engine->packetFailCnt() == 3; }));
    // A motor PING sets the counter back to 0, so three more NACKs stay below the limit. Six NACK
    // lines are logged in total.
    motor.send(test::motorPing());
    ASSERT_TRUE(waitUntil([&] { return engine->packetFailCnt() == 0; }));
    for (int i = 1; i <= 3; ++i)
        motor.send(test::nack(2));
    ASSERT_TRUE(waitUntil([&] { return engine->packetFailCnt() == 3; }));
    EXPECT_EQ(engine->aspepState(), AspepState::aspepConnected);
    EXPECT_TRUE(engine->socketTransport().connected());
    EXPECT_EQ(log.count("W:收到NACK(error: 包大小错误)"), 6);
}

TEST_F(SocketEngineTest, dataLogRecordsReachTheDataLogCallback)
{
    ASSERT_NO_FATAL_FAILURE(handshake());
    QByteArray payload = bytes({0x10, 0x27, 0, 0});
    // Payload layout: 10 27 00 00 is 0x2710, that is 10000, as a little-endian timestamp, then 260
    // data bytes, then 34 12, which gives the trailer 0x1234.
    payload += QByteArray(260, '\x05');
    payload += bytes({0x34, 0x12});
    motor.send(dataPacket(payload));
    ASSERT_TRUE(waitUntil([&] { return !dataLogs.empty(); }));
    EXPECT_EQ(dataLogs[0].timestamp, 10000u);
    EXPECT_EQ(dataLogs[0].trailer, 0x1234);
    EXPECT_EQ(dataLogs[0].data, QByteArray(260, '\x05'));
}

TEST_F(SocketEngineTest, chunksFromATransportNotInUseAreDropped)
{
    ASSERT_NO_FATAL_FAILURE(handshake());
    // The socket is the transport in use, so a chunk marked as serial is dropped before buffering
    // and counts no fault.
    engine->_packetFromMotor(test::nack(1), /*isSerial*/ true);
    drainEvents();
    EXPECT_EQ(engine->receiver().bufferedBytes(), 0);
    EXPECT_EQ(engine->packetFailCnt(), 0);
}

TEST_F(SocketEngineTest, updatingRoutesEveryChunkToTheUpdateStreamAndSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(handshake());
    QSignalSpy spy(engine.get(), &MotorControlProtocol::updateData);
    // While updating, each chunk from the transport in use goes unparsed to the updateData signal,
    // and the engine itself sends nothing, not even on a tick.
    engine->setUpdating(true);

    motor.send(bytes({0x79, 0x06, 0x00, 0x00}));
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toByteArray(), bytes({0x79, 0x06, 0x00, 0x00}));
    engine->_packetFromMotor(bytes({0x1F}), /*isSerial*/ true); // not the transport in use
    drainEvents();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(engine->receiver().bufferedBytes(), 0);
    EXPECT_EQ(engine->packetFailCnt(), 0);

    clock.advanceMs(2000);
    engine->supervisionTick();
    engine->cmdStartMotor({});
    settle();
    EXPECT_TRUE(motor.received().isEmpty());
    EXPECT_TRUE(errors.empty());

    // Once the stream is closed, incoming chunks are logged as lost and not parsed.
    engine->closeUpdateStream();
    motor.send(bytes({0x79}));
    ASSERT_TRUE(waitUntil([&] { return log.count("W:[UPDATE]Packet[[121]] lost because stream is closed") == 1; }));
    EXPECT_TRUE(log.lines().contains("V:[UPDATE]_packetFromMotor(isSerial: false, packetLen: 1, packet: [121])"));

    // Raw bytes for the bootloader still go out on the transport in use.
    engine->sendRaw(bytes({0x7F}));
    EXPECT_TRUE(motor.waitFor(bytes({0x7F})));
}

TEST_F(SocketEngineTest, usbOnlyCommandsOutsideUsbModeSendNothingAndAnswerOnALaterTurn)
{
    ASSERT_NO_FATAL_FAILURE(handshake());
    std::vector<QByteArray> calls;
    auto record = [&](const QByteArray &r) { calls.push_back(r); };
    int inputMode = 0, direction = 7;
    std::optional<bool> calibrated;
    std::optional<QString> firmware;

    engine->cmdSetTargetSpeed(100.0, record);
    engine->cmdSetTargetTorque(1.5, record);
    engine->cmdSetTargetPosition(-1.0, record);
    engine->cmdUserMitPositionCtrl(1.0, 2.0, 3.0, 4.0, 5.5);
    engine->cmdUserCalibrateMotor();
    engine->cmdRebootMotor();
    engine->cmdUserEnterDfuMode();
    engine->cmdUserSaveCalibrated();
    engine->cmdUserMotorCalibrated(record, [&](bool r) { calibrated = r; });
    engine->cmdGetDirection([&](int d) { direction = d; });
    engine->cmdUserGetFirmwareVersion([&](const QString &v) { firmware = v; });
    // None of these commands answers inside its call.
    EXPECT_TRUE(calls.empty());
    engine->cmdUserSetInputMode(2, record);
    engine->cmdUserGetInputMode(record, [&](int m) { inputMode = m; });
    EXPECT_TRUE(calls.empty()); // never inside the call
    drainEvents();
    // Outside USB mode nothing is sent. On a later turn the callbacks get fallback values: input
    // mode -1, direction 0, not calibrated and an empty firmware text.
    EXPECT_EQ(calls, (std::vector<QByteArray>{bytes({1}), bytes({1})}));
    EXPECT_EQ(inputMode, -1);
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(calibrated, false);
    EXPECT_EQ(firmware, QString());
    settle();
    EXPECT_TRUE(motor.received().isEmpty());

    const QStringList lines = log.lines();
    for (const char *line : {"D:cmdSetTargetSpeed(targetSpeed: 100.0)", "D:cmdSetTargetTorque(targetTorque: 1.5)",
                             "D:cmdSetTargetPosition(targetPosition: -1.0)",
                             "D:cmdUserMitPositionCtrl(pos: 1.0, speedFF: 2.0, torqueFF: 3.0, kp: 4.0, kd: 5.5)",
                             "D:cmdUserCalibrateMotor()", "D:cmdRebootMotor()", "D:cmdUserEnterDfuMode()",
                             "D:cmdUserSaveCalibrated()", "D:cmdUserMotorCalibrated()", "D:cmdGetDirection()",
                             "D:cmdUserGetFirmwareVersion()", "D:cmdUserSetInputMode(inputMode: 2)",
                             "D:cmdUserGetInputMode()"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
}

TEST_F(EngineFixture, aChunkBeforeAnyTransportIsConnectedIsDropped)
{
    test::UdpMotor motor;
    createEngine();
    // With no transport connected yet, a chunk is dropped and neither buffered nor acted upon.
    engine->_packetFromMotor(test::motorBeacon(), false);
    drainEvents();
    EXPECT_EQ(engine->aspepState(), AspepState::aspepIdle);
    EXPECT_EQ(engine->receiver().bufferedBytes(), 0);
}

// ---------------------------------------------------------------------------------------------
// Serial

class SerialEngineTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        // The selection has to be set before the engine exists so that its first look picks the
        // pseudo-terminal.
        prefs.setString(QStringLiteral("selectedSerialDevice"), pty.slavePath);
        createEngine();
    }
    test::Pty pty;
};

TEST_F(SerialEngineTest, serialIsPreferredWhenTheSelectedPortExistsAndTheSocketIsNeverBound)
{
    ASSERT_TRUE(waitUntil([&] { return engine->serialConnected(); }));
    EXPECT_FALSE(engine->socketConnected());
    EXPECT_FALSE(engine->socketTransport().connected());

    // The BEACON goes out as soon as the port opens, with no supervision tick needed.
    ASSERT_TRUE(pty.waitFor(aspep::hostBeacon())); // sent when the port opened
    pty.write(test::motorBeacon() + test::motorPing());
    ASSERT_TRUE(waitUntil([&] { return connected == 1; }));
    EXPECT_TRUE(pty.waitFor(aspep::hostBeacon() + aspep::hostPing()));

    std::vector<QByteArray> calls;
    engine->cmdStartMotor([&](const QByteArray &r) { calls.push_back(r); });
    ASSERT_TRUE(pty.waitFor(dataPacket(bytes({0x19, 0x00}))));
    const QByteArray answer = response(bytes({0x00, 0x19, 0x00}));
    // The 20 ms pause makes the reader see two separate chunks, so reassembly across serial reads
    // is exercised.
    pty.write(answer.left(5)); // split across reads
    QThread::msleep(20);
    pty.write(answer.mid(5));
    ASSERT_TRUE(waitUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls[0], bytes({0x00}));

    // A datagram's worth from the socket side while serial is in use goes nowhere.
    engine->_packetFromMotor(test::nack(1), false);
    drainEvents();
    EXPECT_EQ(engine->packetFailCnt(), 0);

    clock.advanceMs(2000);
    engine->supervisionTick();
    // While serial is in use, a tick does not bind the socket.
    EXPECT_FALSE(engine->socketTransport().connected());
}

TEST_F(SerialEngineTest, aHangUpOfTheSerialMotorIsALossAtOnceNotAtTheNextKeepAlive)
{
    ASSERT_TRUE(waitUntil([&] { return engine->serialConnected(); }));
    ASSERT_TRUE(pty.waitFor(aspep::hostBeacon()));
    pty.write(test::motorBeacon() + test::motorPing());
    ASSERT_TRUE(waitUntil([&] { return connected == 1; }));

    // A keep-alive went out and its watchdog is armed when the motor's end of the line goes
    // away. The clock stands still from here: the keep-alive (3 to 5 s after the last answer)
    // cannot be what reports the loss.
    clock.advanceMs(2000);
    engine->supervisionTick();
    ASSERT_TRUE(engine->pingWatchdogTimer().isActive());
    const std::int64_t before = clock.nowMs();
    ::close(pty.master);
    pty.master = -1;
    ASSERT_TRUE(waitUntil([&] { return disconnected == 1; }));
    EXPECT_EQ(clock.nowMs(), before);
    EXPECT_FALSE(engine->pingWatchdogTimer().isActive());
    EXPECT_EQ(engine->aspepState(), AspepState::aspepIdle);
    EXPECT_FALSE(engine->isConnected());
    EXPECT_FALSE(engine->serialConnected());
    EXPECT_EQ(log.matching(QStringLiteral("E:串口出现错误, error: ")).size(), 1);

    // Later ticks look for a motor again; the loss is not told twice.
    clock.advanceMs(5000);
    // Later ticks keep looking for a motor but do not report the loss a second time.
    engine->supervisionTick();
    EXPECT_FALSE(engine->pingWatchdogTimer().isActive());
    EXPECT_EQ(disconnected, 1);
}

TEST_F(SerialEngineTest, deselectingThePortSwitchesTheNextTickToTheSocket)
{
    test::UdpMotor motor; // keeps 127.0.0.2:4001 ours while the socket binds
    ASSERT_TRUE(waitUntil([&] { return engine->serialConnected(); }));
    // A name that matches no port is expected to deselect serial, so the next tick drops it and
    // binds the socket.
    prefs.setString(QStringLiteral("selectedSerialDevice"), QStringLiteral("unknown"));
    engine->supervisionTick();
    EXPECT_FALSE(engine->serialConnected());
    EXPECT_TRUE(waitUntil([&] { return engine->socketConnected() && engine->socketTransport().connected(); }));
}

TEST_F(SerialEngineTest, theOldStreamsTailNeverSwallowsTheFirstPacketOfTheNewOne)
{
    // The serial motor sent a header announcing 100 bytes and only 3 of them; then the link
    // changes. The new stream's BEACON must be taken as a BEACON, not as payload of the old packet.
    struct Case
    {
        const char *what;
        bool socketBoundBefore; // the socket was connected before the port was chosen
        std::function<void(MotorControlProtocol &, Preferences &)> change;
        bool newIsSerial;
    };
    const auto deselect = [](MotorControlProtocol &e, Preferences &p) {
        p.setString(QStringLiteral("selectedSerialDevice"), QStringLiteral("unknown"));
        e.supervisionTick();
    };
    const std::vector<Case> cases = {
        {"the serial port reconnects", false,
         [](MotorControlProtocol &e, Preferences &) {
             e.serialTransport().disconnect();
             e.supervisionTick();
         },
         true},
        {"the socket connects in its place", false, deselect, false},
        {"the socket, bound already, takes over", true, deselect, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::UdpMotor motor;
        ASSERT_TRUE(motor.bound);
        test::Pty port;
        ASSERT_TRUE(port.ok());
        prefs.setString(QStringLiteral("selectedSerialDevice"), c.socketBoundBefore ? QStringLiteral("unknown")
                                                                                  : port.slavePath);
        createEngine();
        if (c.socketBoundBefore) {
            ASSERT_TRUE(waitUntil([&] { return engine->socketConnected() && engine->socketTransport().connected(); }));
            prefs.setString(QStringLiteral("selectedSerialDevice"), port.slavePath);
            engine->supervisionTick();
        }
        ASSERT_TRUE(waitUntil([&] { return engine->serialConnected(); }));
        // The 4-byte header announces 100 payload bytes but only 3 follow, which leaves the
        // receiver waiting for payload.
        port.write(response(QByteArray(100, 'x')).left(7));
        ASSERT_TRUE(waitUntil([&] { return engine->receiver().aspepTlState() == AspepTlState::waitingPayload; }));

        c.change(*engine, prefs);
        ASSERT_TRUE(waitUntil([&] {
            return c.newIsSerial ? engine->serialConnected() && engine->serialTransport().isConnected()
                                 : engine->socketConnected() && !engine->serialConnected();
        }));
        // Letting queued events run first means the beacon below arrives only after the switch has
        // been handled.
        drainEvents();
        if (c.newIsSerial)
            port.write(test::motorBeacon());
        else
            motor.send(test::motorBeacon());

        EXPECT_TRUE(waitUntil([&] { return engine->aspepState() == AspepState::aspepConfigured; }));
        // Back at waiting-packet shows that the old packet's unfinished payload was discarded
        // rather than completed with new bytes.
        EXPECT_EQ(engine->receiver().aspepTlState(), AspepTlState::waitingPacket);
        // Destroying the engine here closes its transports while this case's port and motor still
        // exist.
        engine.reset();
    }
}

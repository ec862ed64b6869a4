#pragma once

#include "common/localizations.h"
#include "protocol/aspep_receiver.h"
#include "protocol/mcp_dispatch.h"
#include "protocol/mcp_requests.h"
#include "protocol/protocol_text.h"
#include "protocol/response_registry.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace rv {

class Clock;
class Preferences;
class SerialPortDriver;
class SerialTransport;
class SocketTransport;
class UsbCommands;
class UsbLink;
class UsbSession;

// The protocol engine between the motor model and the links (ASPEP framing, supervision and commands; the USB
// mode attaches through UsbLink). These collaborators do the work:
//   - AspepReceiver (aspep_receiver.h): the framer, bytes in, packets out;
//   - ResponseRegistry + dispatchMcpPayload (response_registry.h, mcp_dispatch.h): responses to
//     handlers, the 2 s rules;
//   - mcp_requests.h: the request bytes;
//   - UsbSession + UsbCommands (usb_session.h, usb_commands.h): the USB link on its own thread and
//     the commands' USB forms. In USB mode handlers and results arrive after the USB thread has
//     carried the command out, on a later turn, like every other answer.
// This class keeps the link state, supervises the transports and owns the `cmd…` methods
// (mcp_commands.cpp).
//
// Everything runs on the Qt event loop. Callbacks and handlers are never called inside the call
// that caused them: connect results, refusals and answers arrive on a later turn of the loop.
class MotorControlProtocol : public QObject, private AspepReceiverListener
{
    Q_OBJECT
public:
    using LinkCallback = std::function<void()>;
    using ErrorCallback = std::function<void(int code)>;
    using IntResult = std::function<void(int)>;
    using BoolResult = std::function<void(bool)>;
    using TextResult = std::function<void(const QString &)>;

    static constexpr int kSupervisionPeriodMs = 2000;
    static constexpr int kPingWatchdogDelayMs = 200;
    static constexpr std::int64_t kPingTimeoutMs = 3000; // "more than 3,000,000 microseconds"
    static constexpr int kMaxPacketFaults = 3;            // the fourth fault resets the link
    static constexpr int kErrorNotConnected = 15;

    // Creates the socket transport, then the serial transport (with `serialDriver`), then the USB
    // transport on its own thread, and runs `_init`: one transport pass now, then the 2 s
    // supervision timer.
    MotorControlProtocol(UiContext uiContext, Preferences &prefs, const Clock &clock,
                         std::unique_ptr<SerialPortDriver> serialDriver, QObject *parent = nullptr);
    ~MotorControlProtocol() override;

    // connected, disconnected, beacon, ping, data log, error (code). Empty callbacks are skipped.
    void setCallbacks(LinkCallback connected, LinkCallback disconnected, LinkCallback beacon, LinkCallback ping,
                      DataLogCallback dataLog, ErrorCallback error);

    // USB mode: the USB link's own answer; otherwise aspepState == aspepConnected.
    bool isConnected() const;

    // ---- supervision ----
    void checkTransportStatus();
    // Starts supervision: one transport pass and a fresh 2 s timer (the firmware updater calls
    // it again after an update).
    void _init();
    // Stops the 2 s timer (the firmware updater before an update; tests that drive ticks by hand).
    void cancelSupervisionTimer();
    bool supervisionActive() const { return m_aspepStateCheckTimer.isActive(); }
    // The 2 s supervision and the 200 ms PING watchdog, for tests to inspect.
    const QTimer &supervisionTimer() const { return m_aspepStateCheckTimer; }
    const QTimer &pingWatchdogTimer() const { return m_pingWatchdogTimer; }

    // Timer work, public so tests can run it at a time they choose on a ManualClock.
    void supervisionTick();  // one 2 s tick: PING or BEACON, transport pass, response sweep
    void pingWatchdog();     // the run 200 ms after a PING tick (an explicit call replaces it)
    void runParser();        // one packet parser run

    // ---- update mode (the firmware updater owns the transport) ----
    void setUpdating(bool updating) { m_updating = updating; }
    bool updating() const { return m_updating; }
    // The update stream is the updateData signal; closing it makes later chunks log as lost.
    void closeUpdateStream() { m_updateStreamOpen = false; }
    void openUpdateStream() { m_updateStreamOpen = true; }
    bool updateStreamOpen() const { return m_updateStreamOpen; }
    // Sends bytes as they are on the transport in use (serial first, then socket); the firmware
    // updater's path to the bootloader. Nothing leaves while no transport is connected.
    void sendRaw(const QByteArray &bytes);
    // Drops what the transport in use has received and not yet handed on (the firmware updater,
    // before each bootloader step).
    void discardPendingInput();
    // How many PING answers have arrived since the engine was made: the updater's sign that the
    // board's application is running again after a restart.
    quint64 pingAnswers() const { return m_pingAnswers; }
    // When the chunk updateData is handing on (or last handed on) arrived at the transport: the
    // serial reader's read time, the socket's receive time. Pauses before bootloader writes count
    // from it, not from the moment the event loop got round to the chunk.
    std::chrono::steady_clock::time_point updateChunkArrivedAt() const { return m_updateChunkAt; }

    // ---- link hold (link_hold.cpp): the board is about to become a bootloader ----
    // From holdLink() to releaseLink() nothing of the engine's own reaches the wire: packets still
    // waiting in the transports' send spacing are dropped, the answers awaited for earlier requests
    // are forgotten (their handlers are never called: no answer will come, and none is missed),
    // and every ASPEP packet, BEACON and PING asked for meanwhile is refused with its handler
    // dropped. The first refusal of a hold is logged, their number at the release.
    void holdLink();
    void releaseLink();
    bool linkHeld() const { return m_linkHeld; }
    // The user command written before this returns, past the spaced send queue, with no answer
    // awaited; allowed while the link is held (the last packet before the bootloader takes the
    // wire). It keeps the usual gap after the last packet written, waiting out what is left of it.
    void cmdUserCmdNow(int userCmdId, const QByteArray &data);

    // ---- commands. Handlers: see ResponseHandler. Sequences are nibbles (0-15). ----
    // `idBytes`: the data element ids, 2 bytes each, low byte first.
    void cmdGetDataElements(const QByteArray &idBytes, int sequence, ResponseHandler handler);
    void cmdSetDataElements(const mcp::ElementMap &elements, int sequence, ResponseHandler handler);
    void cmdStartMotor(ResponseHandler handler);
    void cmdStopMotor(ResponseHandler handler);
    // The stop command written before this returns, past the spaced send queue and with no
    // answer awaited: for a link about to close, whose queue would never be served.
    void cmdStopMotorNow();
    void cmdFaultAck(ResponseHandler handler);
    void cmdUserCmd(int userCmdId, const QByteArray &data, ResponseHandler handler);
    void cmdUserGetConfigs(const QList<int> &ids, ResponseHandler handler);
    void cmdUserSetConfigs(const mcp::ConfigMap &items, ResponseHandler handler);
    void cmdUserResetConfig(ResponseHandler handler);
    void cmdUserMitZero(ResponseHandler handler);
    void cmdUserResetSecondEncCalibration(ResponseHandler handler);
    void cmdUserResetFirstEncCalibration(ResponseHandler handler);
    void cmdUserResetPhaseOrderCalibration(ResponseHandler handler);

    // Commands that act only in USB mode. Outside it they send nothing; the results
    // arrive through the callbacks on a later turn of the loop.
    void cmdSetTargetSpeed(double speed, ResponseHandler handler);
    void cmdSetTargetTorque(double torque, ResponseHandler handler);
    void cmdSetTargetPosition(double position, ResponseHandler handler);
    void cmdUserMitPositionCtrl(double pos, double speedFF, double torqueFF, double kp, double kd);
    void cmdUserSetInputMode(int inputMode, ResponseHandler handler);   // outside USB: handler([1])
    void cmdUserSetControlMode(int controlMode, ResponseHandler handler);
    void cmdUserGetInputMode(ResponseHandler handler, IntResult result); // outside USB: [1], -1
    void cmdUserGetControlMode(ResponseHandler handler, IntResult result);
    void cmdGetDirection(IntResult result);                               // outside USB: 0
    void cmdUserMotorCalibrated(ResponseHandler handler, BoolResult result); // outside USB: false
    void cmdUserCalibrateMotor();
    void cmdRebootMotor();
    void cmdUserEnterDfuMode();
    void cmdUserGetFirmwareVersion(TextResult result); // outside USB: ""
    void cmdUserGetHardwareVersion(TextResult result);
    void cmdUserSaveCalibrated();

    // ---- internals (public: transports, tests and the updater reach them) ----
    void _packetFromMotor(const QByteArray &chunk, bool isSerial);
    void _sendCmd(const QByteArray &payload);
    void _sendBeacon();
    void _sendPing();
    void _checkPacketFailover();
    bool _checkResponseHandler(int code, int sequence, ResponseHandler handler);
    std::optional<QString> _dataFromMotor(int type, const QByteArray &payload);
    void _errorFromMotor(int code);

    // ---- state, read-only ----
    AspepState aspepState() const { return m_aspepState; }
    const AspepReceiver &receiver() const { return m_receiver; }
    ResponseRegistry &responseHandlers() { return m_registry; }
    bool serialConnected() const { return m_serialConnected; }
    bool socketConnected() const { return m_socketConnected; }
    bool usbConnected() const { return m_usbConnected; }
    bool usbMode() const { return m_usbMode; }
    int packetFailCnt() const { return m_packetFailCnt; }
    std::int64_t lastPingTimeMs() const { return m_lastPingTimeMs; }
    SerialTransport &serialTransport() { return *m_serialTransport; }
    SocketTransport &socketTransport() { return *m_socketTransport; }
    // The USB link: its thread runs every USB job (tools that browse the device post theirs here).
    UsbSession &usbSession() { return *m_usbSession; }

signals:
    // The update stream: every chunk from the transport in use while `updating`.
    void updateData(const QByteArray &chunk);

private:
    // AspepReceiverListener
    void onBeacon(const aspep::Beacon &beacon) override;
    void onPing() override;
    std::optional<QString> onPayload(int type, const QByteArray &payload) override;
    void onNack(int code) override;
    void onFault() override;

    void _tryConnectSerial();
    void _tryConnectSocket();
    void _tryConnectUsb();
    // USB mode ends (the device is gone, or a connect attempt failed): the motor model hears of
    // the loss once, and the engine's flags stop pointing at a link that is not there.
    void _leaveUsbMode(const QString &reason);
    // Reads keep failing on a connected device: it is lost, as a silent ASPEP motor is.
    void _onUsbDeviceSilent();
    void _onTransportConnected();
    // The serial port failed under its reader: when it carried the link, the link is lost now.
    void _onSerialLost(const QString &error);
    // Which transport's chunks the receiver takes; a change starts a new stream.
    enum class StreamSource { None, Serial, Socket };
    StreamSource streamSource() const;
    void _noteStreamSource();
    void _restartReceiver(const QString &reason);
    bool chunkFromTransportInUse(bool isSerial) const;
    // While the link is held: true, after logging the first refusal of the hold (`what` names it).
    bool refusedWhileHeld(const QString &what);
    // Runs `fn` on a later turn of the event loop (dropped if the engine is gone by then).
    void later(std::function<void()> fn);
    static void call(const LinkCallback &cb)
    {
        if (cb)
            cb();
    }

    UiContext m_ui;
    Preferences &m_prefs;
    const Clock &m_clock;

    AspepState m_aspepState = AspepState::aspepIdle;
    int m_packetFailCnt = 0;
    std::int64_t m_lastPingTimeMs;
    bool m_updating = false;
    quint64 m_pingAnswers = 0;
    std::chrono::steady_clock::time_point m_updateChunkAt{};
    bool m_linkHeld = false;
    std::chrono::steady_clock::time_point m_heldSince{};
    int m_refusedWhileHeld = 0;
    bool m_updateStreamOpen = true;
    bool m_serialConnected = false;
    bool m_socketConnected = false;
    bool m_usbConnected = false;
    bool m_usbMode = false;
    StreamSource m_streamSource = StreamSource::None;

    AspepReceiver m_receiver;
    ResponseRegistry m_registry;

    LinkCallback m_onConnected, m_onDisconnected, m_onBeacon, m_onPing;
    DataLogCallback m_onDataLog;
    ErrorCallback m_onError;

    QTimer m_aspepStateCheckTimer;
    QTimer m_pingWatchdogTimer;

    // The USB transport attaches here (the session below).
    UsbLink *m_usbLink = nullptr;
    // Declared last so they go first: no transport callback outlives the state it touches.
    std::unique_ptr<SocketTransport> m_socketTransport;
    std::unique_ptr<SerialTransport> m_serialTransport;
    std::unique_ptr<UsbCommands> m_usbCommands;
    std::unique_ptr<UsbSession> m_usbSession; // after the commands: its jobs report to them
};

} // namespace rv

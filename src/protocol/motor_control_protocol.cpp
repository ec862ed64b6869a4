// Construction, link supervision, the receive path and the send path.
// The command methods and response dispatch are in mcp_commands.cpp.
#include "protocol/motor_control_protocol.h"

#include "common/clock.h"
#include "logging/debuglogger.h"
#include "protocol/usb_commands.h"
#include "protocol/usb_session.h"
#include "transport/serial_port_driver.h"
#include "transport/serial_transport.h"
#include "transport/socket_transport.h"
#include "transport/usb_transport.h"
#include "transport/usb_worker.h"

#include <QThread>

namespace rv {

MotorControlProtocol::MotorControlProtocol(UiContext uiContext, Preferences &prefs, const Clock &clock,
                                           std::unique_ptr<SerialPortDriver> serialDriver, QObject *parent)
    : QObject(parent),
      m_ui(uiContext),
      m_prefs(prefs),
      m_clock(clock),
      m_lastPingTimeMs(clock.nowMs()),
      m_receiver(clock, uiContext, *this),
      m_registry(clock, uiContext)
{
    // Precise timers: Qt's default coarse ones may fire up to 5 % early, and the motor holds the
    // host to its 2 s keep-alive.
    m_pingWatchdogTimer.setTimerType(Qt::PreciseTimer);
    m_aspepStateCheckTimer.setTimerType(Qt::PreciseTimer);
    m_pingWatchdogTimer.setSingleShot(true);
    m_pingWatchdogTimer.setInterval(kPingWatchdogDelayMs);
    QObject::connect(&m_pingWatchdogTimer, &QTimer::timeout, this, &MotorControlProtocol::pingWatchdog);
    m_aspepStateCheckTimer.setInterval(kSupervisionPeriodMs);
    QObject::connect(&m_aspepStateCheckTimer, &QTimer::timeout, this, &MotorControlProtocol::supervisionTick);

    m_socketTransport = std::make_unique<SocketTransport>(m_ui, m_prefs, m_clock);
    m_serialTransport = std::make_unique<SerialTransport>(m_ui, m_prefs, std::move(serialDriver), m_clock);
    m_serialTransport->setLostHandler([this](const QString &error) { _onSerialLost(error); });
    m_usbSession = std::make_unique<UsbSession>(m_ui);
    m_usbLink = m_usbSession.get();
    m_usbCommands = std::make_unique<UsbCommands>(*m_usbSession, [this](int code) { _errorFromMotor(code); });
    m_usbCommands->setDeviceSilentHandler([this] { _onUsbDeviceSilent(); });
    // A device plugged in or pulled out is acted on at once rather than one tick later; not
    // while the supervision is stopped (a firmware update owns the link then).
    m_usbSession->setAvailabilityChanged([this] {
        if (supervisionActive() && !m_updating)
            checkTransportStatus();
    });
    _init();
}

MotorControlProtocol::~MotorControlProtocol()
{
    m_aspepStateCheckTimer.stop();
    m_pingWatchdogTimer.stop();
    // Transports first: a reader or socket must not deliver into a half-destroyed engine. The
    // USB thread goes before the commands its jobs report to.
    m_usbLink = nullptr;
    m_usbSession.reset();
    m_usbCommands.reset();
    m_serialTransport.reset();
    m_socketTransport.reset();
}

void MotorControlProtocol::setCallbacks(LinkCallback connected, LinkCallback disconnected, LinkCallback beacon,
                                        LinkCallback ping, DataLogCallback dataLog, ErrorCallback error)
{
    m_onConnected = std::move(connected);
    m_onDisconnected = std::move(disconnected);
    m_onBeacon = std::move(beacon);
    m_onPing = std::move(ping);
    m_onDataLog = std::move(dataLog);
    m_onError = std::move(error);
}

bool MotorControlProtocol::isConnected() const
{
    if (m_usbMode)
        return m_usbLink && m_usbLink->isConnected();
    return m_aspepState == AspepState::aspepConnected;
}

void MotorControlProtocol::later(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Supervision

void MotorControlProtocol::_init()
{
    DebugLogger::d(QStringLiteral("_init()"));
    checkTransportStatus();
    m_aspepStateCheckTimer.start();
}

void MotorControlProtocol::cancelSupervisionTimer()
{
    m_aspepStateCheckTimer.stop();
}

void MotorControlProtocol::supervisionTick()
{
    if (m_aspepState != AspepState::aspepIdle) {
        _sendPing();
        call(m_onPing);
        m_pingWatchdogTimer.start();
    } else if (!m_usbMode) {
        // No motor answers: a bridge address changed meanwhile is the one to look at.
        m_socketTransport->followBridgeAddress();
        _sendBeacon();
        call(m_onBeacon);
    }
    checkTransportStatus();
    if (!m_usbMode)
        m_registry.sweep();
}

void MotorControlProtocol::pingWatchdog()
{
    // An explicit run stands for the pending one.
    m_pingWatchdogTimer.stop();
    if (m_clock.nowMs() - m_lastPingTimeMs > kPingTimeoutMs) {
        m_aspepState = AspepState::aspepIdle;
        call(m_onDisconnected);
        _sendBeacon();
    }
}

void MotorControlProtocol::checkTransportStatus()
{
    // The USB branch: a USB device, when there is one, decides the pass alone.
    if (m_usbLink && m_usbLink->isAvailable()) {
        m_usbConnected = m_usbLink->isConnected();
        if (!m_usbConnected)
            _tryConnectUsb();
        return;
    }
    // Kept on, USB mode would make every command fail with "not connected" on a motor found
    // next over serial or the bridge, and the loss of the USB motor would go unreported.
    if (m_usbMode)
        _leaveUsbMode(QStringLiteral("no USB device"));
    m_usbConnected = false; // no device, nothing connected (a check made as it left may say otherwise)
    if (m_serialTransport->isAvailable()) {
        m_serialConnected = m_serialTransport->isConnected();
        if (!m_serialConnected)
            _tryConnectSerial();
    } else {
        m_serialConnected = false;
        m_socketConnected = m_socketTransport->connected();
        if (!m_socketConnected)
            _tryConnectSocket();
    }
    _noteStreamSource();
}

MotorControlProtocol::StreamSource MotorControlProtocol::streamSource() const
{
    if (m_serialConnected)
        return StreamSource::Serial;
    return m_socketConnected ? StreamSource::Socket : StreamSource::None;
}

void MotorControlProtocol::_noteStreamSource()
{
    // The socket can stay bound while the serial port is in use: when the port goes, the socket
    // takes over without connecting anew, and its first bytes must not meet the port's tail.
    const StreamSource now = streamSource();
    if (now == m_streamSource)
        return;
    m_streamSource = now;
    _restartReceiver(QStringLiteral("transport in use changed"));
}

void MotorControlProtocol::_restartReceiver(const QString &reason)
{
    if (m_receiver.bufferedBytes() > 0 || m_receiver.aspepTlState() != AspepTlState::waitingPacket)
        DebugLogger::d(QStringLiteral("receiver restarted (") + reason + QStringLiteral(", dropped ")
                       + QString::number(m_receiver.bufferedBytes()) + QStringLiteral(" bytes)"));
    m_receiver.restartStream();
}

void MotorControlProtocol::_tryConnectSerial()
{
    m_serialTransport->connect(
        [this](const QByteArray &chunk, bool isSerial) { _packetFromMotor(chunk, isSerial); },
        [this](bool ok, const QString &error) {
            if (!error.isEmpty()) {
                call(m_onDisconnected);
                DebugLogger::e(m_ui.toLocal(QStringLiteral("串口连接电机出错!")) + QStringLiteral(", error: ") + error);
                return;
            }
            m_serialConnected = ok;
            if (ok)
                _onTransportConnected();
        });
}

void MotorControlProtocol::_tryConnectSocket()
{
    m_socketTransport->connect(
        [this](const QByteArray &chunk, bool isSerial) { _packetFromMotor(chunk, isSerial); },
        [this](bool ok, const QString &error) {
            if (!error.isEmpty()) {
                call(m_onDisconnected);
                DebugLogger::e(m_ui.toLocal(QStringLiteral("socket连接电机出错!")) + QStringLiteral(", error: ") + error);
                return;
            }
            m_socketConnected = ok;
            if (ok)
                _onTransportConnected();
        });
}

void MotorControlProtocol::_tryConnectUsb()
{
    m_usbLink->connect([this](bool ok, const QString &error) {
        if (!error.isEmpty()) {
            call(m_onDisconnected);
            return;
        }
        m_usbConnected = ok;
        if (ok) {
            m_usbMode = true;
            call(m_onConnected); // no handshake over USB
        } else if (m_usbMode) {
            _leaveUsbMode(QStringLiteral("USB connect failed"));
        }
    });
}

void MotorControlProtocol::_leaveUsbMode(const QString &reason)
{
    DebugLogger::i(QStringLiteral("USB mode off (") + reason + QLatin1Char(')'));
    m_usbMode = false;
    m_usbConnected = false;
    call(m_onDisconnected);
}

void MotorControlProtocol::_onUsbDeviceSilent()
{
    if (!m_usbMode)
        return;
    // Its tree goes too: only a device that answers the description fetch again counts as
    // connected, so the motor model hears of one loss and, later, of one new connection.
    m_usbSession->restart();
    _leaveUsbMode(QStringLiteral("the device does not answer: ") + QString::number(UsbCommands::kFailedReadsToLose)
                  + QStringLiteral(" reads in a row failed"));
}

void MotorControlProtocol::_onTransportConnected()
{
    // A fresh stream: nothing of what the transport (or another one) delivered before belongs to it.
    m_streamSource = streamSource();
    _restartReceiver(QStringLiteral("transport connected"));
    m_lastPingTimeMs = m_clock.nowMs();
    _sendBeacon();
}

void MotorControlProtocol::_onSerialLost(const QString &error)
{
    const bool inUse = m_serialConnected;
    m_serialConnected = false;
    _noteStreamSource();
    if (!inUse || m_updating || m_usbMode || m_aspepState == AspepState::aspepIdle)
        return;
    // The port said the motor is gone (a hang-up): waiting 3 to 5 s for the keep-alive to say it
    // again would leave a running motor on screen that nobody can reach.
    DebugLogger::w(QStringLiteral("serial link lost at once (") + error + QLatin1Char(')'));
    m_pingWatchdogTimer.stop();
    m_aspepState = AspepState::aspepIdle;
    call(m_onDisconnected);
}

void MotorControlProtocol::_checkPacketFailover()
{
    ++m_packetFailCnt;
    if (m_packetFailCnt > kMaxPacketFaults) {
        // The supervision reconnects on its next tick; the motor model is not told (as stated).
        m_socketTransport->disconnect();
        m_serialTransport->disconnect();
        m_aspepState = AspepState::aspepIdle;
        m_receiver.resetState();
        m_packetFailCnt = 0;
    }
    DebugLogger::v(QStringLiteral("_checkPacketFailover(packetFailCnt: ") + QString::number(m_packetFailCnt)
                   + QLatin1Char(')'));
}

// ---------------------------------------------------------------------------------------------
// Receive path

bool MotorControlProtocol::chunkFromTransportInUse(bool isSerial) const
{
    // Serial takes precedence when connected; the socket counts only when serial is not in use.
    if (isSerial)
        return m_serialConnected;
    return !m_serialConnected && m_socketConnected;
}

void MotorControlProtocol::_packetFromMotor(const QByteArray &chunk, bool isSerial)
{
    const bool inUse = chunkFromTransportInUse(isSerial);
    if (m_updating) {
        if (inUse) {
            m_updateChunkAt = isSerial ? m_serialTransport->lastChunkAt() : m_socketTransport->lastChunkAt();
            if (m_updateStreamOpen)
                emit updateData(chunk);
            else
                DebugLogger::w(QStringLiteral("[UPDATE]Packet[") + byteListText(chunk)
                               + QStringLiteral("] lost because stream is closed"));
        }
        if (logs(LogLevel::Verbose)) {
            DebugLogger::v(QStringLiteral("[UPDATE]_packetFromMotor(isSerial: ")
                           + (isSerial ? QStringLiteral("true") : QStringLiteral("false"))
                           + QStringLiteral(", packetLen: ") + QString::number(chunk.size())
                           + QStringLiteral(", packet: ") + byteListText(chunk) + QLatin1Char(')'));
        }
        return;
    }
    if (!inUse) {
        // A late chunk from a transport we have switched away from (or that no longer counts as
        // connected) would splice a foreign stream into the receiver: drop it.
        if (logs(LogLevel::Verbose)) {
            DebugLogger::v(QStringLiteral("_packetFromMotor dropped(isSerial: ")
                           + (isSerial ? QStringLiteral("true") : QStringLiteral("false"))
                           + QStringLiteral(", packetLen: ") + QString::number(chunk.size())
                           + QStringLiteral(", reason: transport not in use)"));
        }
        return;
    }
    m_receiver.append(chunk);
    if (logs(LogLevel::Verbose)) {
        DebugLogger::v(QStringLiteral("_packetFromMotor(packetLen: ") + QString::number(chunk.size())
                       + QStringLiteral(", rxBufferLen: ") + QString::number(m_receiver.bufferedBytes())
                       + QStringLiteral(", packet: ") + byteListText(chunk) + QLatin1Char(')'));
    }
    QMetaObject::invokeMethod(this, &MotorControlProtocol::runParser, Qt::QueuedConnection);
}

void MotorControlProtocol::runParser()
{
    if (m_updating)
        return; // framing is suspended; the bytes wait for the end of the update
    m_receiver.parse();
}

void MotorControlProtocol::onBeacon(const aspep::Beacon &b)
{
    DebugLogger::d(QStringLiteral("BEACON received(state=") + stateText(m_aspepState) + QStringLiteral(", version: ")
                   + QString::number(b.version) + QStringLiteral(", CRC: ") + QString::number(b.dataCrc)
                   + QStringLiteral(", syncRx: ") + QString::number(b.syncRxSize) + QStringLiteral(", syncTx: ")
                   + QString::number(b.syncTxSize) + QStringLiteral(", async: ") + QString::number(b.asyncSize)
                   + QLatin1Char(')'));
    if (m_aspepState == AspepState::aspepIdle) {
        _sendPing();
        m_aspepState = AspepState::aspepConfigured;
    }
}

void MotorControlProtocol::onPing()
{
    DebugLogger::d(QStringLiteral("PING received(state=") + stateText(m_aspepState) + QLatin1Char(')'));
    m_packetFailCnt = 0;
    m_lastPingTimeMs = m_clock.nowMs();
    ++m_pingAnswers;
    if (m_aspepState == AspepState::aspepConfigured) {
        m_aspepState = AspepState::aspepConnected;
        call(m_onConnected);
    }
}

std::optional<QString> MotorControlProtocol::onPayload(int type, const QByteArray &payload)
{
    return _dataFromMotor(type, payload);
}

void MotorControlProtocol::onNack(int)
{
    _checkPacketFailover();
}

void MotorControlProtocol::onFault()
{
    _checkPacketFailover();
}

// ---------------------------------------------------------------------------------------------
// Send path

void MotorControlProtocol::sendRaw(const QByteArray &bytes)
{
    if (m_serialConnected)
        m_serialTransport->send(bytes);
    else if (m_socketConnected)
        m_socketTransport->send(bytes);
}

void MotorControlProtocol::discardPendingInput()
{
    if (m_serialConnected)
        m_serialTransport->discardInput();
    else if (m_socketConnected)
        m_socketTransport->discardInput();
}

void MotorControlProtocol::_sendCmd(const QByteArray &payload)
{
    if (m_linkHeld && refusedWhileHeld(QStringLiteral("MCP request ") + byteListText(payload)))
        return;
    if (m_updating)
        return;
    if (logs(LogLevel::Verbose))
        DebugLogger::v(QStringLiteral("_sendCmd(cmd: ") + byteListText(payload) + QLatin1Char(')'));
    if (m_aspepState != AspepState::aspepConnected) {
        // Reported on a later turn: the caller is still inside its cmd… call.
        later([this] { _errorFromMotor(kErrorNotConnected); });
        return;
    }
    sendRaw(aspep::framePayload(aspep::kData, payload));
}

void MotorControlProtocol::cmdStopMotorNow()
{
    DebugLogger::d(QStringLiteral("cmdStopMotorNow()"));
    if (m_usbMode) {
        if (m_usbSession)
            m_usbSession->worker().runAndWait([](UsbTransport &transport) { transport.oStopMotor(); });
        return;
    }
    if (m_linkHeld && refusedWhileHeld(QStringLiteral("STOP")))
        return;
    if (m_updating || m_aspepState != AspepState::aspepConnected)
        return;
    // The usual gap after the previous packet, waited out here: the queue that keeps it is
    // bypassed, and a driver may drop a packet that follows another too closely.
    QThread::msleep(SendSpacing::kSpacingMs);
    const QByteArray packet = aspep::framePayload(aspep::kData, mcp::stopMotor());
    if (m_serialConnected)
        m_serialTransport->sendSync(packet);
    else if (m_socketConnected)
        m_socketTransport->sendSync(packet);
}

void MotorControlProtocol::_sendBeacon()
{
    if (m_linkHeld && refusedWhileHeld(QStringLiteral("BEACON")))
        return;
    if (m_updating)
        return;
    sendRaw(aspep::hostBeacon());
}

void MotorControlProtocol::_sendPing()
{
    if (m_linkHeld && refusedWhileHeld(QStringLiteral("PING")))
        return;
    if (m_updating)
        return;
    sendRaw(aspep::hostPing());
}

} // namespace rv

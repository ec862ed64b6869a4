// Holding the link while the board is in its bootloader: a bootloader takes every byte for its
// own (a stock one even starts measuring the baud rate on a 0x7F inside an MCP request), so from
// the board's last ASPEP packet until the bootloader is left, nothing of ours may reach the wire.
#include "protocol/motor_control_protocol.h"

#include "logging/debuglogger.h"
#include "protocol/aspep_codec.h"
#include "transport/serial_transport.h"
#include "transport/socket_transport.h"

#include <thread>

namespace rv {

void MotorControlProtocol::holdLink()
{
    if (m_linkHeld)
        return;
    m_linkHeld = true;
    m_heldSince = std::chrono::steady_clock::now();
    m_refusedWhileHeld = 0;
    // A PING's watchdog running out now would report a loss and send a BEACON.
    m_pingWatchdogTimer.stop();
    const int dropped = m_serialTransport->dropQueuedSends() + m_socketTransport->dropQueuedSends();
    const std::size_t forgotten = m_registry.forgetAll();
    DebugLogger::i(QStringLiteral("link held: %1 queued packets dropped, %2 awaited answers forgotten")
                       .arg(dropped)
                       .arg(forgotten));
}

void MotorControlProtocol::releaseLink()
{
    if (!m_linkHeld)
        return;
    m_linkHeld = false;
    DebugLogger::i(QStringLiteral("link released (%1 packets refused while it was held)").arg(m_refusedWhileHeld));
}

bool MotorControlProtocol::refusedWhileHeld(const QString &what)
{
    if (!m_linkHeld)
        return false;
    if (m_refusedWhileHeld++ == 0)
        DebugLogger::i(QStringLiteral("link held: ") + what + QStringLiteral(" not sent (nor any other until released)"));
    return true;
}

void MotorControlProtocol::cmdUserCmdNow(int userCmdId, const QByteArray &data)
{
    DebugLogger::d(QStringLiteral("cmdUserCmdNow(userCmdId: ") + QString::number(userCmdId) + QStringLiteral(", data: ")
                   + byteListText(data) + QLatin1Char(')'));
    if (m_usbMode || m_aspepState != AspepState::aspepConnected) {
        DebugLogger::w(QStringLiteral("cmdUserCmdNow(): not sent, no motor link"));
        return;
    }
    // A driver may drop a packet that follows another too closely. Nothing has been written since
    // the hold began, so only what is left of the gap after that is waited out; without a hold the
    // last write may have been a moment ago.
    const auto gap = std::chrono::milliseconds(SendSpacing::kSpacingMs);
    const auto since = m_linkHeld ? std::chrono::steady_clock::now() - m_heldSince : std::chrono::nanoseconds(0);
    if (since < gap)
        std::this_thread::sleep_for(gap - since);
    const QByteArray packet = aspep::framePayload(aspep::kData, mcp::userCmd(userCmdId, data));
    if (m_serialConnected)
        m_serialTransport->sendSync(packet);
    else if (m_socketConnected)
        m_socketTransport->sendSync(packet);
}

} // namespace rv

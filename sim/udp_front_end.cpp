/*
 * Connects a SimBoard to a UDP socket. Each readyRead drains every pending datagram and feeds it
 * whole to the board. Each answer goes to PacketEgress with a send function bound to that
 * datagram's sender. The last sender is remembered as the host for unasked data-log packets, which
 * are dropped until a first datagram arrives. While egress reports silence, datagrams are
 * discarded before the host is recorded, so a silenced link does not follow a host that moved.
 */
#include "udp_front_end.h"

#include "packet_egress.h"
#include "trace.h"

#include <QNetworkDatagram>

namespace rv::sim {

namespace {
const QString kLink = QStringLiteral("udp");
} // namespace

UdpFrontEnd::UdpFrontEnd(SimMotor &motor, const BoardFaults &faults, PacketEgress &egress)
    : m_board(motor, faults), m_egress(egress)
{
    // Tracing is decided once, at construction: the inbound observer is installed only if egress
    // traces then.
    if (m_egress.tracing())
        m_board.setInboundObserver([](const HostPacket &packet) { traceHostPacket(kLink, packet); });
    QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] { readDatagrams(); });
    m_board.setDataLogSink([this](const QByteArray &packet) {
        if (m_hostAddress.isNull())
            return;
        // The destination is fixed now: a delayed packet still goes where the host was.
        const QHostAddress to = m_hostAddress;
        const quint16 port = m_hostPort;
        m_egress.send(kLink, packet, [this, to, port](const QByteArray &wire) { m_socket.writeDatagram(wire, to, port); });
    });
}

bool UdpFrontEnd::listen(const QHostAddress &address, quint16 port, QString *error)
{
    // On failure the socket's error text is handed back when the caller asks for it.
    if (m_socket.bind(address, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return true;
    if (error)
        *error = m_socket.errorString();
    return false;
}

QString UdpFrontEnd::endpointText() const
{
    const QHostAddress address = m_socket.localAddress();
    // IPv6 gets brackets, which is the same form parseEndpoint accepts for --bind.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                           ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                           : address.toString();
    return host + QLatin1Char(':') + QString::number(m_socket.localPort());
}

void UdpFrontEnd::readDatagrams()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        if (m_egress.silentNow()) {
            if (m_egress.tracing())
                traceLine(kLink, QStringLiteral("in ignored (silent)"), datagram.data());
            continue;
        }
        const QHostAddress sender = datagram.senderAddress();
        const quint16 senderPort = static_cast<quint16>(datagram.senderPort());
        // Updated before the board answers, so data-log packets follow the newest sender.
        m_hostAddress = sender;
        m_hostPort = senderPort;
        // A datagram holds whole packets: leftovers of an earlier one can only be garbage.
        m_board.dropPartialPacket();
        // Answers are collected for the whole datagram first and then sent in order, using the
        // egress clock as the board's time.
        for (const QByteArray &packet : m_board.receive(datagram.data(), m_egress.nowMs())) {
            m_egress.send(kLink, packet, [this, sender, senderPort](const QByteArray &wire) {
                m_socket.writeDatagram(wire, sender, senderPort);
            });
        }
    }
}

} // namespace rv::sim

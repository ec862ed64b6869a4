#include "transport/socket_transport.h"

#include "common/clock.h"
#include "common/preferences.h"
#include "logging/debuglogger.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <exception>

namespace rv {

SocketTransport::SocketTransport(UiContext uiContext, Preferences &prefs, const Clock &clock, QObject *parent)
    : QObject(parent), m_ui(uiContext), m_prefs(prefs), m_spacing(clock)
{
}

SocketTransport::~SocketTransport()
{
    // Our slots must not run for a socket torn down with this object.
    if (m_socket)
        m_socket->disconnect(this);
}

void SocketTransport::setLocalEndpoint(const QHostAddress &address, quint16 port)
{
    m_localAddress = address;
    m_localPort = port;
}

void SocketTransport::setBridgePort(quint16 port)
{
    m_bridgePort = port;
}

QHostAddress SocketTransport::bridgeAddress() const
{
    const QString text = m_prefs.getString(kBridgeAddressKey).value_or(kDefaultBridgeAddress).trimmed();
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return {};
    return address;
}

quint16 SocketTransport::boundPort() const
{
    return (m_socket && m_connected) ? m_socket->localPort() : 0;
}

void SocketTransport::connect(DataHandler onData, ConnectDone done)
{
    // The answer is queued first and the bind behind it: connect reports success before the
    // bind, as the link supervision expects (the BEACON it sends at once may be dropped).
    auto answer = [this, done = std::move(done)](bool ok) {
        if (done)
            QTimer::singleShot(0, this, [done, ok] { done(ok, QString()); });
    };
    try {
        m_onData = std::move(onData);
        m_bridge = bridgeAddress();
        if (m_bridge.isNull()) {
            // Never guess another host: with an unusable setting nothing is sent anywhere.
            DebugLogger::e(QStringLiteral("bridgeAddress \"")
                           + m_prefs.getString(kBridgeAddressKey).value_or(QString())
                           + QStringLiteral("\" is not an IPv4 address; nothing will be sent to the bridge"));
        }
        const quint64 generation = ++m_generation;
        answer(true);
        QTimer::singleShot(0, this, [this, generation] { bindSocket(generation); });
    } catch (const std::exception &e) {
        DebugLogger::e(m_ui.toLocal(QStringLiteral("连接socket出现异常")) + QStringLiteral(", error: ")
                       + QString::fromLocal8Bit(e.what()));
        m_connected = false;
        answer(false);
    }
}

void SocketTransport::bindSocket(quint64 generation)
{
    if (generation != m_generation)
        return; // disconnected (or connected again) before the bind
    // Each connect binds a new socket.
    dropSocket();
    auto *socket = new QUdpSocket(this);
    if (!socket->bind(m_localAddress, m_localPort,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        // A failed bind leaves `connected` false; the next supervision tick tries again.
        DebugLogger::e(m_ui.toLocal(QStringLiteral("连接socket出现异常")) + QStringLiteral(", error: ")
                       + socket->errorString());
        socket->deleteLater();
        m_connected = false;
        return;
    }
    m_socket = socket;
    m_connected = true;
    DebugLogger::i(m_ui.toLocal(QStringLiteral("连接socket成功!")));
    QObject::connect(socket, &QUdpSocket::readyRead, this, &SocketTransport::onReadyRead);
    QObject::connect(socket, &QUdpSocket::errorOccurred, this, &SocketTransport::onSocketError);
}

void SocketTransport::onReadyRead()
{
    const auto arrived = std::chrono::steady_clock::now();
    QUdpSocket *socket = m_socket;
    // The handler may disconnect this transport; stop as soon as the socket is no longer ours.
    while (socket && socket == m_socket && socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        if (m_bridge.isNull()
            || !datagram.senderAddress().isEqual(m_bridge, QHostAddress::ConvertV4MappedToIPv4))
            continue; // not from the bridge
        m_lastChunkAt = arrived;
        if (m_onData)
            m_onData(datagram.data(), false);
    }
}

void SocketTransport::discardInput()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        if (!m_socket->receiveDatagram().isValid())
            break;
    }
}

void SocketTransport::onSocketError(QAbstractSocket::SocketError)
{
    auto *socket = qobject_cast<QUdpSocket *>(sender());
    if (!socket || socket != m_socket)
        return;
    // A datagram that cannot go out is a failed send attempt (counted by sendSync), not the
    // loss of the socket.
    if (m_sending)
        return;
    const QString text = socket->errorString();
    dropSocket();
    m_connected = false;
    DebugLogger::e(m_ui.toLocal(QStringLiteral("socket出现错误")) + QStringLiteral(", error: ") + text);
}

void SocketTransport::dropSocket()
{
    if (!m_socket)
        return;
    QUdpSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->close();
    // Deferred: this may run inside one of the socket's own signals.
    socket->deleteLater();
}

void SocketTransport::disconnect()
{
    ++m_generation; // a bind still queued must not happen
    dropSocket();
    m_connected = false;
    DebugLogger::w(m_ui.toLocal(QStringLiteral("socket连接断开!")));
}

void SocketTransport::send(const QByteArray &packet)
{
    if (!m_connected)
        return;
    sendAsync(packet, [this, packet](SendResult r) {
        const int length = static_cast<int>(packet.size());
        if (r.written < length) {
            DebugLogger::w(m_ui.toLocal(QStringLiteral("socket传输出错!"))
                           + QStringLiteral("(sent: %1, dataLength: %2, data: ").arg(r.written).arg(length)
                           + byteListText(packet) + QLatin1Char(')'));
        } else {
            DebugLogger::v(m_ui.toLocal(QStringLiteral("socket传输成功!"))
                           + QStringLiteral("(retry: %1, dataLength: %2, data: ").arg(r.attempts).arg(length)
                           + byteListText(packet) + QLatin1Char(')'));
        }
    });
}

void SocketTransport::sendAsync(const QByteArray &packet, SendDone done)
{
    const int delayMs = m_spacing.schedule();
    const std::uint64_t ticket = m_queued.take();
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, ticket, packet, done = std::move(done)] {
        if (!m_queued.redeem(ticket))
            return; // dropped while it waited
        const SendResult result = sendSync(packet);
        if (done)
            done(result);
    });
}

SendResult SocketTransport::sendSync(const QByteArray &packet)
{
    SendResult result;
    const int length = static_cast<int>(packet.size());
    int lastSent = 0;
    while (lastSent < length) {
        if (result.attempts >= kMaxSendAttempts) {
            ++result.attempts;
            break;
        }
        lastSent = 0;
        if (m_socket && !m_bridge.isNull()) {
            m_sending = true;
            const qint64 n = m_socket->writeDatagram(packet, m_bridge, m_bridgePort);
            m_sending = false;
            lastSent = n > 0 ? static_cast<int>(n) : 0;
        }
        ++result.attempts;
    }
    result.written = lastSent;
    return result;
}

} // namespace rv

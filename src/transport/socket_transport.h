#pragma once

#include "common/localizations.h"
#include "transport/transport_types.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>

#include <chrono>

class QUdpSocket;

namespace rv {

class Clock;
class Preferences;

// Carries the ASPEP byte stream to and from the motor's network bridge over UDP: one packet per
// datagram, local port 4001 on any IPv4 address, the bridge at "bridgeAddress" (default 127.0.0.2)
// port 4001. Datagrams from any other source are dropped.
//
// The default bridge is a loopback address (where the simulator listens): the program sends to no
// other host unless the user configures one.
class SocketTransport : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kPort = 4001;
    static inline const QString kBridgeAddressKey = QStringLiteral("bridgeAddress");
    static inline const QString kDefaultBridgeAddress = QStringLiteral("127.0.0.2");

    SocketTransport(UiContext uiContext, Preferences &prefs, const Clock &clock, QObject *parent = nullptr);
    ~SocketTransport() override;

    // For tests that run several bridges side by side: bind to this local address/port instead
    // (port 0 picks a free one; see boundPort()). Takes effect at the next connect.
    void setLocalEndpoint(const QHostAddress &address, quint16 port);
    // Test seam: the bridge's port (4001 by default). Takes effect at the next connect.
    void setBridgePort(quint16 port);
    // The bridge address from the preferences (read at every connect); a null address when the
    // stored text is not an IPv4 address.
    QHostAddress bridgeAddress() const;
    // Takes the stored bridge address now, for a socket that stays bound: the link supervision
    // calls it while it looks for a motor, so a new address is tried at once.
    void followBridgeAddress() { m_bridge = bridgeAddress(); }
    // The local port of the bound socket, 0 while unbound.
    quint16 boundPort() const;

    // Completes with true on the next turn of the event loop; the bind happens on a turn after
    // that, and `connected` becomes true only then.
    void connect(DataHandler onData, ConnectDone done);
    bool connected() const { return m_connected; }
    void disconnect();

    // Fire-and-forget send of one packet as one datagram, spaced 20 ms from the previous
    // scheduling; dropped silently while not connected.
    void send(const QByteArray &packet);
    void sendAsync(const QByteArray &packet, SendDone done);
    // Drops every send still waiting for its spacing: none of them is written, and their `done`
    // is never called. Returns how many there were.
    int dropQueuedSends() { return m_queued.dropAll(); }
    // Up to 50 attempts to send the whole packet as one datagram to the bridge.
    SendResult sendSync(const QByteArray &packet);
    // Drops every datagram received but not yet read (the firmware updater, before each
    // bootloader step).
    void discardInput();
    // When the datagram being handed on (or last handed on) was taken from the socket: as soon
    // as the socket said it had data, before any of it was handed on.
    std::chrono::steady_clock::time_point lastChunkAt() const { return m_lastChunkAt; }

private:
    void bindSocket(quint64 generation);
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void dropSocket();

    UiContext m_ui;
    Preferences &m_prefs;
    SendSpacing m_spacing;
    QUdpSocket *m_socket = nullptr;
    DataHandler m_onData;
    QHostAddress m_bridge;
    QHostAddress m_localAddress = QHostAddress(QHostAddress::AnyIPv4);
    quint16 m_localPort = kPort;
    quint16 m_bridgePort = kPort;
    quint64 m_generation = 0;
    bool m_connected = false;
    bool m_sending = false;
    std::chrono::steady_clock::time_point m_lastChunkAt{};
    QueuedSends m_queued;
};

} // namespace rv

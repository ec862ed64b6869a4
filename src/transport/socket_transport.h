#pragma once

#include "common/localizations.h"
#include "transport/transport_types.h"

#include <QHostAddress>
#include <QObject>

#include <cstdint>

class QUdpSocket;

namespace rv {

class Clock;
class Preferences;

// Carries the ASPEP byte stream to and from the motor's network bridge over UDP: one packet per
// datagram, local port 4001 on any IPv4 address, the bridge at "bridgeAddress" (default 127.0.0.2)
// port 4001. Datagrams from any other source are dropped.
class SocketTransport : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kPort = 4001;

    SocketTransport(UiContext uiContext, Preferences &prefs, const Clock &clock, QObject *parent = nullptr);
    ~SocketTransport() override;

    // For tests that run several bridges side by side: bind to this local address/port instead.
    void setLocalEndpoint(const QHostAddress &address, quint16 port);
    // The bridge address from the preferences (read at every connect).
    QHostAddress bridgeAddress() const;

    // Completes with true at once; `connected` becomes true when the bind has happened.
    void connect(DataHandler onData, ConnectDone done);
    bool connected() const { return m_connected; }
    void disconnect();

    void send(const QByteArray &packet);
    void sendAsync(const QByteArray &packet, SendDone done);
    SendResult sendSync(const QByteArray &packet);

private:
    void onReadyRead();

    UiContext m_ui;
    Preferences &m_prefs;
    const Clock &m_clock;
    QUdpSocket *m_socket = nullptr;
    DataHandler m_onData;
    QHostAddress m_bridge;
    QHostAddress m_localAddress = QHostAddress::AnyIPv4;
    quint16 m_localPort = kPort;
    quint16 m_bridgePort = kPort;
    bool m_connected = false;
    std::int64_t m_lastSendTimeMs;
};

} // namespace rv

#pragma once

#include "sim_board.h"

#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

namespace rv::sim {

class PacketEgress;
class SimMotor;

// The board behind the motor's network bridge: one ASPEP packet per datagram, answers go back
// to whoever sent the request, data-log packets to whoever sent the last datagram.
class UdpFrontEnd
{
public:
    UdpFrontEnd(SimMotor &motor, const BoardFaults &faults, PacketEgress &egress);

    // Binds with address sharing, since the host binds port 4001 on the same machine.
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    QString endpointText() const;
    SimBoard &board() { return m_board; }

private:
    void readDatagrams();

    SimBoard m_board;
    PacketEgress &m_egress;
    QUdpSocket m_socket;
    QHostAddress m_hostAddress;
    quint16 m_hostPort = 0;
};

} // namespace rv::sim

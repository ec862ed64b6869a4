#pragma once

#include <QByteArray>
#include <QString>

namespace rv::sim {

struct HostPacket;

// One line on stderr: "<link> <what> <hex bytes>", e.g. "udp in 25 c7 01 64".
void traceLine(const QString &link, const QString &what, const QByteArray &bytes = {});
// The receiver's view of what the host sent: a packet, a bad header or an abandoned payload.
void traceHostPacket(const QString &link, const HostPacket &packet);

} // namespace rv::sim

/*
 * Writes trace lines to stderr as "<link> <what> <hex bytes>" and labels the receiver's packet
 * kinds as "in", "in bad-crc" or "in stale". Each line is flushed at once.
 */
#include "trace.h"

#include "board_receiver.h"

#include <cstdio>

namespace rv::sim {

void traceLine(const QString &link, const QString &what, const QByteArray &bytes)
{
    QByteArray line = link.toUtf8() + ' ' + what.toUtf8();
    // Without bytes, no hex is added, so the line has no trailing space.
    if (!bytes.isEmpty())
        line += ' ' + bytes.toHex(' ');
    line += '\n';
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

void traceHostPacket(const QString &link, const HostPacket &packet)
{
    switch (packet.kind) {
    case HostPacket::Kind::Packet: traceLine(link, QStringLiteral("in"), packet.wire); break;
    case HostPacket::Kind::BadHeader: traceLine(link, QStringLiteral("in bad-crc"), packet.wire); break;
    case HostPacket::Kind::StalePayload: traceLine(link, QStringLiteral("in stale"), packet.wire); break;
    }
}

} // namespace rv::sim

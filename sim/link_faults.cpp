/*
 * Decides from the link fault settings when the board is silent, and damages an outgoing packet by
 * flipping bits in one of its bytes.
 */
#include "link_faults.h"

#include <QRandomGenerator>

namespace rv::sim {

bool silentAt(const LinkFaults &faults, std::int64_t msSinceStart)
{
    if (faults.silentAfterS < 0)
        return false;
    const double seconds = static_cast<double>(msSinceStart) / 1000.0;
    if (seconds < faults.silentAfterS)
        return false;
    // A non-positive silentForS never ends the silence. With silentAfterS 2 and silentForS 3, the
    // board is silent from 2.0 s until just before 5.0 s.
    return faults.silentForS <= 0 || seconds < faults.silentAfterS + faults.silentForS;
}

QByteArray corruptOneByte(QByteArray packet, QRandomGenerator &random)
{
    if (packet.isEmpty())
        return packet;
    const auto index = static_cast<qsizetype>(random.bounded(static_cast<quint32>(packet.size())));
    // The mask ranges from 1 to 255, so the chosen byte always changes.
    const auto mask = static_cast<char>(1 + random.bounded(255u));
    packet[index] = static_cast<char>(packet[index] ^ mask);
    return packet;
}

} // namespace rv::sim

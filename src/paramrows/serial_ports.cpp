/*
 * Decides what the link rows offer and show: the serial-port selector's entries, which entry it
 * shows, whether a choice needs confirming and when a bridge address applies. Each is a pure
 * function of the lists and flags it is given, so the widgets only pass their state in.
 */
#include "paramrows/serial_ports.h"

namespace rv::paramrows {

QStringList uniquePorts(const QStringList &ports)
{
    QStringList out;
    for (const QString &p : ports)
        if (!out.contains(p))
            out << p;
    return out;
}

QStringList portEntries(const QStringList &ports, const QString &noPort)
{
    QStringList out{noPort};
    for (const QString &p : uniquePorts(ports))
        if (p != noPort)
            out << p;
    return out;
}

QString shownEntry(const QStringList &ports, const std::optional<QString> &stored, const std::optional<QString> &openPort,
                   const QString &noPort)
{
    // An empty open-port name counts as no port open.
    if (openPort && !openPort->isEmpty())
        return *openPort;
    // A stored port that is no longer listed falls through to `noPort`.
    if (stored && *stored != noPort && ports.contains(*stored))
        return *stored;
    return noPort;
}

bool choiceNeedsConfirmation(bool motorConnected, const QString &shown, const QString &chosen)
{
    return motorConnected && chosen != shown;
}

BridgeChange bridgeAddressTakesEffect(bool motorConnected, bool serialPortOpen)
{
    // Either flag alone delays the change; only with neither set does the address apply at once.
    return motorConnected || serialPortOpen ? BridgeChange::AppliesAtNextConnection : BridgeChange::AppliesNow;
}

} // namespace rv::paramrows

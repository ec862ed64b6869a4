#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The link rows' decisions, apart from the widgets that show them: the serial-port selector's
// entries and what it shows, when a choice must be confirmed, and when a new bridge address takes
// effect.
namespace rv::paramrows {

// The port names without duplicates, in the order of first appearance.
QStringList uniquePorts(const QStringList &ports);

// The selector's entries: "bridge only" (stored as `noPort`, the transport's value for no serial
// port) first, then the ports present.
QStringList portEntries(const QStringList &ports, const QString &noPort);

// The entry the selector shows: the port the link has open; with none open, the stored port when
// it is present (the link opens it on its next pass), else "bridge only". Never a port the link
// does not use: the selector always says where the link runs.
QString shownEntry(const QStringList &ports, const std::optional<QString> &stored,
                   const std::optional<QString> &openPort, const QString &noPort);

// A choice that moves the link away from a connected motor is asked first.
bool choiceNeedsConfirmation(bool motorConnected, const QString &shown, const QString &chosen);

// When a new bridge address is used: at once while the program is still looking for a motor over
// the bridge; otherwise (a motor answers, or a serial port carries the link) when the bridge is
// next connected.
enum class BridgeChange { AppliesNow, AppliesAtNextConnection };
BridgeChange bridgeAddressTakesEffect(bool motorConnected, bool serialPortOpen);

} // namespace rv::paramrows

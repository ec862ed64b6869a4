#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The serial-port selector's list and current value, apart from the widget that shows them.
namespace rv::paramrows {

// The port names without duplicates, in the order of first appearance.
QStringList uniquePorts(const QStringList &ports);

// The selector's current value: the stored choice when it is present now, otherwise the first
// port; nothing without ports. The stored choice is not changed by this (only a pick changes it).
std::optional<QString> currentPort(const QStringList &ports, const std::optional<QString> &stored);

} // namespace rv::paramrows

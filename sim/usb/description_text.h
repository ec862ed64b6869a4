#pragma once

#include <QByteArray>
#include <QJsonArray>

namespace rv::usbsim {

// Writes a description as compact JSON with each entry's keys in the order boards use
// (name, id, type, access, members, inputs, outputs, then anything else), so a parsed description
// that is written back comes out byte for byte as it went in. Qt's own writer sorts keys.
QByteArray descriptionText(const QJsonArray &entries);

} // namespace rv::usbsim

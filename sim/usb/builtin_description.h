#pragma once

#include <QByteArray>
#include <QString>

namespace rv::usbsim {

// An endpoint that the motor family adds to the stock 0.5.6 description.
struct VendorEndpoint
{
    const char *parentPath; // the object it is a member of
    const char *name;
    const char *type;
    double factoryValue;
};

// The five vendor endpoints, in the order their ids are handed out (after the stock description's
// last id).
const VendorEndpoint (&vendorEndpoints())[5];

// The description the emulated board serves unless told otherwise: a real 0.5.6 board's
// description with the vendor endpoints added as members of their objects.
const QByteArray &builtinDescriptionText();

} // namespace rv::usbsim

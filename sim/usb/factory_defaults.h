#pragma once

#include <QString>

namespace rv::usbsim {

// The value an endpoint holds on a factory-fresh board. A description only lists ids and types, so
// the numbers come from here: believable settings for a small geared servo on a 24 V supply,
// calibrated at the factory. Endpoints not listed start at zero.
double factoryValue(const QString &path);

} // namespace rv::usbsim

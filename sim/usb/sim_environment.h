#pragma once

#include <QString>

namespace rv::usbsim {

// The switches a test or a demo sets in the environment. They are read again on every call into
// the library, so a test can unplug the board or make it fall silent between two opens.
struct SimEnvironment
{
    QString descriptionPath; // ROTAVISOR_USB_SIM_JSON: serve this description instead of the built-in one
    QString statePath;       // ROTAVISOR_USB_SIM_STATE: where the board keeps its state; empty = in memory only
    bool unplugged = false;  // ROTAVISOR_USB_SIM_UNPLUGGED: no board on the bus
    bool silent = false;     // ROTAVISOR_USB_SIM_SILENT: the board takes requests but never answers
    bool shortAnswers = false; // ROTAVISOR_USB_SIM_SHORT: answers lose the second half of their data

    static SimEnvironment read();
};

} // namespace rv::usbsim

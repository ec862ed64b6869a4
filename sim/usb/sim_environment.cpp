/*
 * Reads the simulator's settings from process environment variables each time SimEnvironment::read
 * is called. Path variables become QStrings in the file-name encoding, and switch variables become
 * booleans.
 */
#include "sim_environment.h"

#include <QFile>

#include <cstdlib>
#include <cstring>

namespace rv::usbsim {

namespace {

QString pathVariable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QFile::decodeName(value) : QString();
}

bool switchVariable(const char *name)
{
    const char *value = std::getenv(name);
    // A switch is on for any non-empty value other than exactly "0", so "false" counts as on,
    // while an unset or empty variable counts as off.
    return value && *value && std::strcmp(value, "0") != 0;
}

} // namespace

SimEnvironment SimEnvironment::read()
{
    SimEnvironment environment;
    environment.descriptionPath = pathVariable("ROTAVISOR_USB_SIM_JSON");
    environment.statePath = pathVariable("ROTAVISOR_USB_SIM_STATE");
    environment.unplugged = switchVariable("ROTAVISOR_USB_SIM_UNPLUGGED");
    environment.silent = switchVariable("ROTAVISOR_USB_SIM_SILENT");
    environment.shortAnswers = switchVariable("ROTAVISOR_USB_SIM_SHORT");
    return environment;
}

} // namespace rv::usbsim

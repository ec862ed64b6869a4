#include "transport/usb_maps.h"

// The paths themselves live with the motor's tables (one row per parameter or register), so a
// parameter gains its USB counterpart in exactly one place.
#include "motor/parameter_catalogue.h"
#include "motor/runtime_registers.h"

namespace rv {

namespace {

struct ExtraRegister
{
    int id;
    const char *path;
};

// Error words a USB driver reports per sub-system; the ASPEP motor has no such registers, so they
// are not part of the runtime record, but a read of them is answered.
constexpr ExtraRegister kUsbOnlyRegisters[] = {
    {3288, "axis0.motor.error"},
    {3352, "axis0.encoder.error"},
    {3416, "axis0.controller.error"},
};

} // namespace

EndpointPath endpointPath(const QString &dotted)
{
    if (dotted.isEmpty())
        return {};
    return dotted.split(QLatin1Char('.'));
}

EndpointPath endpointPath(const char *dotted)
{
    return endpointPath(QString::fromLatin1(dotted));
}

void UsbPathMap::insert(int key, EndpointPath path)
{
    m_paths.insert(key, std::move(path));
}

const EndpointPath *UsbPathMap::find(int key) const
{
    const auto it = m_paths.constFind(key);
    return it == m_paths.cend() ? nullptr : &it.value();
}

UsbPathMap buildRegisterMap()
{
    UsbPathMap map;
    // Table keys carry the motor bit; the map is addressed with the lowest bit cleared.
    for (const RuntimeRegisterInfo &r : runtimeRegisterTable())
        map.insert(r.key & ~1, endpointPath(r.usbPath));
    for (const ExtraRegister &r : kUsbOnlyRegisters)
        map.insert(r.id, endpointPath(r.path));
    return map;
}

UsbPathMap buildParameterMap()
{
    UsbPathMap map;
    for (const ParameterInfo &p : parameterCatalogue())
        map.insert(p.id, endpointPath(p.usbPath));
    return map;
}

} // namespace rv

#include "transport/serial_port_driver.h"

namespace rv {

namespace {

// libserialport for the ports it lists; any other path goes to the POSIX terminal port, which is
// how the simulator's and socat's pseudo-terminals are reached.
class SystemSerialPortDriver final : public SerialPortDriver
{
public:
    QStringList listPorts() override { return libSerialPortNames(); }

    std::unique_ptr<SerialPort> create(const QString &name) override
    {
        if (!libSerialPortNames().contains(name)) {
            if (auto port = createPosixSerialPort(name))
                return port;
        }
        return createLibSerialPort(name);
    }
};

} // namespace

std::unique_ptr<SerialPortDriver> createSystemSerialPortDriver()
{
    return std::make_unique<SystemSerialPortDriver>();
}

QString serialSettingsText(const SerialSettings &settings)
{
    return QString::number(settings.baud) + (settings.parity == SerialParity::Even ? QStringLiteral(" 8E1") : QStringLiteral(" 8N1"));
}

QString serialAccessDeniedText(const QString &device)
{
    return QStringLiteral("Permission denied opening %1: add your user to the \"dialout\" group "
                          "(sudo usermod -aG dialout $USER), then log out and in again.")
        .arg(device);
}

} // namespace rv

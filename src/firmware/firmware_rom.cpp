// The chip's own ROM bootloader, for a board started with its boot pin: the same dialogue, but
// over a serial port set to even parity at the rate the chip measures from the sync byte, and
// ended with Go (firmware_restart.cpp). The link's own settings come back before supervision
// resumes, whatever the outcome.
#include "firmware/firmware_updater.h"
#include "logging/debuglogger.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_transport.h"

namespace rv {

bool FirmwareUpdater::refuseRomWithoutSerialPort()
{
    if (!m_options.romBootloader || (m_engine.serialTransport().isAvailable() && m_engine.serialConnected()))
        return false;
    // A network bridge forwards bytes, not the parity bit the chip insists on.
    DebugLogger::w(kRomSerialOnlyText);
    leaveUpdateMode();
    m_endReason = kRomSerialOnlyText;
    report(kRomSerialOnlyText);
    observe(FirmwareStep::Failed);
    endUpdate();
    deliver(false);
    return true;
}

bool FirmwareUpdater::useRomPortSettings()
{
    const SerialSettings rom{m_options.romBaud, SerialParity::Even};
    QString error;
    if (!m_engine.serialTransport().reconfigure(rom, &error)) {
        fail(kRomPortSettingsText + QStringLiteral(" (") + serialSettingsText(rom) + QStringLiteral("): ") + error,
             kRomPortSettingsText);
        return false;
    }
    m_romPortSettings = true;
    return true;
}

void FirmwareUpdater::restoreLinkPortSettings()
{
    if (!m_romPortSettings)
        return;
    m_romPortSettings = false;
    QString error;
    if (!m_engine.serialTransport().reconfigure(SerialSettings{}, &error))
        DebugLogger::w(QStringLiteral("the serial port could not be set back to ") + serialSettingsText(SerialSettings{})
                       + QStringLiteral(": ") + error);
}

} // namespace rv

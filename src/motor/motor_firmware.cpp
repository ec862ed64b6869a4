// The Motor's entry to the firmware update: the guard, the paused status checker and the toasts.
// The bootloader dialogue itself is FirmwareUpdater's (src/firmware).
#include "motor/motor.h"

#include "firmware/firmware_updater.h"
#include "logging/debuglogger.h"
#include "motor/motor_ui.h"
#include "protocol/motor_control_protocol.h"

#include <QPointer>

namespace rv {

void Motor::updateFirmware(const QString &path, FirmwareProgressObserver observer, FirmwareUpdateOptions options)
{
    if (m_updatingFirmware)
        return; // one update at a time; a second press of the button changes nothing
    DebugLogger::d(QStringLiteral("updateFirmware()"));
    // No parameter or runtime reads may reach a board that is in its bootloader.
    _cancelStatusChecker();
    // The engine drops their requests and forgets their answers; waiting on would only end in
    // "no answer" messages during the update.
    m_userCommands.dropAll();
    m_updatingFirmware = true;

    // The updater may report after the Motor is gone (it belongs to the Motor, but its last
    // callbacks are queued).
    QPointer<Motor> self(this);
    _startFirmwareUpdate(
        path,
        [self](double percent) {
            if (self)
                self->m_ui.shortToast(QStringLiteral("update finished: ") + QString::number(percent, 'f', 2)
                                      + QLatin1Char('%'));
        },
        [self](const QString &text) {
            if (self)
                self->m_ui.infoToast(text);
        },
        [self](bool ok) {
            if (!self)
                return;
            if (ok) {
                self->m_ui.successToast(QStringLiteral("update success"));
                // The board runs another firmware now: what was read before belongs to the old
                // one, and the status checker reads parameters and identification again.
                self->m_ready = false;
                self->m_readThisLink = false;
                self->m_identificationThisLink = false;
            } else if (self->m_firmwareUpdater->outcome() == FirmwareStep::WrittenNotRestarted)
                self->m_ui.warningToast(kNotRestartedText);
            else
                self->m_ui.warningToast(QStringLiteral("update failed"));
            self->m_updatingFirmware = false;
            self->_initStatusChecker();
        },
        std::move(observer), options);
}

void Motor::_startFirmwareUpdate(const QString &path, std::function<void(double)> onProgress,
                                 std::function<void(const QString &)> onMessage, std::function<void(bool)> done,
                                 FirmwareProgressObserver observer, FirmwareUpdateOptions options)
{
    if (!m_firmwareUpdater)
        m_firmwareUpdater = std::make_unique<FirmwareUpdater>(*m_mcp);
    m_firmwareUpdater->setOptions(options);
    m_firmwareUpdater->setProgressObserver(std::move(observer));
    m_firmwareUpdater->updateFirmware(path, std::move(onProgress), std::move(onMessage), std::move(done));
}

} // namespace rv

// Starting the written image: the board's own restart command, and the bootloader's Go where a
// stock bootloader (or the chip's ROM bootloader) knows no such command.
#include "firmware/bootloader_frames.h"
#include "firmware/firmware_updater.h"
#include "logging/debuglogger.h"
#include "protocol/motor_control_protocol.h"

namespace rv {

void FirmwareUpdater::startImage(StepDone started)
{
    if (m_options.romBootloader) {
        // The chip's own bootloader has no restart command of ours: Go is the only way out.
        goToImage(std::move(started));
        return;
    }
    m_ack.start(kRestartAnswerMs, [this, started = std::move(started)](AckWait::Result result) {
        // Silence is our bootloader restarting. Anything but a NACK is no refusal either: a
        // stray byte from the starting application must not make us send Go into it.
        if (result == AckWait::Result::TimedOut || m_ack.lastAnswerByte() != bootloader::kNack) {
            started(true);
            return;
        }
        DebugLogger::i(QStringLiteral("the bootloader refuses the restart command: starting the image with Go"));
        goToImage(started);
    });
    updateFirmwareRestart([this](bool) { m_ack.arm(); });
}

void FirmwareUpdater::goToImage(StepDone started)
{
    // The image's lowest address: where its vector table is, which Go reads the stack and the
    // entry point from.
    const std::uint32_t address = m_image.baseAddress;
    DebugLogger::d(QStringLiteral("updateFirmwareGo(address: 0x") + QString::number(address, 16) + QLatin1Char(')'));
    exchangeCommand(bootloader::kGo, kGoCmdAckMs, QStringLiteral("Timeout or Error waiting for GO CMD ACK"),
                    [this, address, started](bool ok) {
                        if (!ok) {
                            DebugLogger::w(QStringLiteral("the bootloader refuses Go"));
                            started(false);
                            return;
                        }
                        exchangeFrame(bootloader::writeAddressFrame(address), kGoAddressAckMs,
                                      QStringLiteral("Timeout or Error waiting for GO ADDRESS ACK"),
                                      [started](bool accepted) {
                                          if (!accepted)
                                              DebugLogger::w(QStringLiteral("the bootloader refuses Go"));
                                          started(accepted);
                                      });
                    });
}

void FirmwareUpdater::endNotRestarted()
{
    // The image is there, but nothing runs it until the board is power-cycled. Refused at once
    // (Go refused too) the engine is still in update mode; after the wait it is not.
    m_linkPoll.stop();
    if (m_engine.updating())
        leaveUpdateMode();
    DebugLogger::w(kNotRestartedText);
    report(kNotRestartedText);
    m_endReason = kNotRestartedText;
    m_outcome = FirmwareStep::WrittenNotRestarted;
    observe(FirmwareStep::WrittenNotRestarted, 100, m_image.data.size());
    endUpdate();
    deliver(false);
}

} // namespace rv

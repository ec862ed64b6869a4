// Erasing the pages an image covers and writing it block by block.
#include "firmware/bootloader_frames.h"
#include "firmware/firmware_updater.h"
#include "logging/debuglogger.h"

#include <algorithm>

namespace rv {

void FirmwareUpdater::updateFirmwareWrite(const FirmwareImage &image, StepDone done)
{
    DebugLogger::d(QStringLiteral("updateFirmwareWrite(fwBaseAddr: ") + QString::number(image.baseAddress)
                   + QStringLiteral(", fwData size: ") + QString::number(image.data.size()) + QLatin1Char(')'));
    // Checked when the file was read already; this guards a caller handing in its own image.
    const QString problem = checkImage(image);
    if (!problem.isEmpty()) {
        DebugLogger::w(problem);
        done(false);
        return;
    }
    m_write = Write();
    m_write.image = image;
    m_write.done = std::move(done);
    m_write.blocks = bootloader::blockCount(image.data.size());
    eraseAndWrite();
}

void FirmwareUpdater::exchange(const std::function<void()> &send, int timeoutMs, const QString &timeoutWarning,
                               StepDone next)
{
    m_ack.start(timeoutMs, [timeoutMs, timeoutWarning, next = std::move(next)](AckWait::Result result) {
        // A refusal ends the step without a line of its own; the caller's failure line follows.
        if (result == AckWait::Result::TimedOut)
            DebugLogger::w(timeoutWarning + QStringLiteral(", error: ") + AckWait::timeoutText(timeoutMs));
        next(result == AckWait::Result::Ack);
    });
    send();
}

void FirmwareUpdater::eraseAndWrite()
{
    const int pages = bootloader::pageCount(m_write.image.data.size());
    const int first = bootloader::firstPage(m_write.image.baseAddress);
    report(QStringLiteral("Erasing pages (") + QString::number(pages) + QStringLiteral(" in total)..."));

    auto failed = [this] {
        StepDone done = std::move(m_write.done);
        if (done)
            done(false);
    };
    exchange([this] { updateFirmwareSendCmd(bootloader::kExtendedErase); }, kEraseCmdAckMs,
             QStringLiteral("Error waiting for ERASE MEMORY ACK"), [=, this](bool ok) {
                 if (!ok)
                     return failed();
                 exchange([=, this] { updateFirmwareSendBytes(bootloader::erasePageListFrame(first, pages)); },
                          kErasePagesAckMs, QStringLiteral("Timeout or Error waiting for ERASE MEMORY PAGES ACK"),
                          [=, this](bool erased) {
                              if (!erased)
                                  return failed();
                              m_write.eraseShare = (pages - 1) / 10.0;
                              progress(m_write.eraseShare);
                              report(QStringLiteral("Programming the firmware data into ROM..."));
                              writeBlock(0);
                          });
             });
}

void FirmwareUpdater::writeBlock(int index)
{
    const QByteArray &data = m_write.image.data;
    if (index >= m_write.blocks) {
        progress(100.0);
        StepDone done = std::move(m_write.done);
        if (done)
            done(true);
        return;
    }
    const qsizetype offset = static_cast<qsizetype>(index) * bootloader::kBlockSize;
    const qsizetype written = std::min<qsizetype>(offset + bootloader::kBlockSize, data.size());
    const QByteArray block = data.sliced(offset, written - offset);
    const std::uint32_t address = m_write.image.baseAddress + static_cast<std::uint32_t>(offset);

    auto failed = [this] {
        StepDone done = std::move(m_write.done);
        if (done)
            done(false);
    };
    auto afterData = [=, this](bool ok) {
        if (!ok)
            return failed();
        progress(static_cast<double>(written) * (100.0 - m_write.eraseShare) / static_cast<double>(data.size()));
        writeBlock(index + 1);
    };
    auto afterAddress = [=, this](bool ok) {
        if (!ok)
            return failed();
        exchange([=, this] { updateFirmwareSendBytes(bootloader::writeDataFrame(block)); }, kWriteDataAckMs,
                 QStringLiteral("Timeout or Error waiting for WRITE MEMORY DATA ACK"), afterData);
    };
    auto afterCommand = [=, this](bool ok) {
        if (!ok)
            return failed();
        exchange([=, this] { updateFirmwareSendBytes(bootloader::writeAddressFrame(address)); }, kWriteAddressAckMs,
                 QStringLiteral("Timeout or Error waiting for WRITE MEMORY ADDRESS ACK"), afterAddress);
    };
    exchange([this] { updateFirmwareSendCmd(bootloader::kWriteMemory); }, kWriteCmdAckMs,
             QStringLiteral("Timeout or Error waiting for WRITE MEMORY CMD ACK"), afterCommand);
}

} // namespace rv

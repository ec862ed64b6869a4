// Erasing the pages an image covers and writing it block by block; the progress reports.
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
    // A rejected image ends the step here, before m_write is reset, so m_write keeps whatever it
    // held.
    if (!problem.isEmpty()) {
        DebugLogger::w(problem);
        done(false);
        return;
    }
    // Starts from a fresh Write so no clock, erase share or callback from an earlier update
    // carries over.
    m_write = Write();
    m_write.image = image;
    m_write.done = std::move(done);
    m_write.blocks = bootloader::blockCount(image.data.size());
    eraseAndWrite();
}

void FirmwareUpdater::eraseAndWrite()
{
    // The pages are erased from the image's base page onward, sent as one page list after the
    // extended erase command; the wait for the page-list acknowledgement grows with the page
    // count.
    const int pages = bootloader::pageCount(m_write.image.data.size());
    const int first = bootloader::firstPage(m_write.image.baseAddress);
    report(QStringLiteral("Erasing pages (") + QString::number(pages) + QStringLiteral(" in total)..."));
    observe(FirmwareStep::Erasing);

    // Takes the callback out of m_write before calling it, so a failure is reported once and later
    // failures find nothing to call.
    auto failed = [this] {
        StepDone done = std::move(m_write.done);
        if (done)
            done(false);
    };
    exchangeCommand(bootloader::kExtendedErase, kEraseCmdAckMs, QStringLiteral("Error waiting for ERASE MEMORY ACK"),
                    [=, this](bool ok) {
                        if (!ok)
                            return failed();
                        exchangeFrame(bootloader::erasePageListFrame(first, pages), erasePagesAckMs(pages),
                                      QStringLiteral("Timeout or Error waiting for ERASE MEMORY PAGES ACK"),
                                      [=, this](bool erased) {
                                          if (!erased)
                                              return failed();
                                          // The erase counts as (pages - 1) / 10 percent of the
                                          // overall progress: 11 pages give 1.0, a single page
                                          // gives 0.
                                          m_write.eraseShare = (pages - 1) / 10.0;
                                          progress(m_write.eraseShare);
                                          report(QStringLiteral("Programming the firmware data into ROM..."));
                                          // Restarted after erasing so the write speed and time
                                          // left in observe() leave the erase time out.
                                          m_write.clock.start();
                                          observe(FirmwareStep::Writing);
                                          writeBlock(0);
                                      });
                    });
}

void FirmwareUpdater::writeBlock(int index)
{
    const QByteArray &data = m_write.image.data;
    // Once every block has been written the progress is set to 100 and the stored callback gets
    // success.
    if (index >= m_write.blocks) {
        progress(100.0);
        StepDone done = std::move(m_write.done);
        if (done)
            done(true);
        return;
    }
    const qsizetype offset = static_cast<qsizetype>(index) * bootloader::kBlockSize;
    // written is the end offset of this block, capped at the image size, and is the figure the
    // progress counts.
    const qsizetype written = std::min<qsizetype>(offset + bootloader::kBlockSize, data.size());
    QByteArray block = data.sliced(offset, written - offset);
    // The base is page-aligned and a page a multiple of the unit, so the padding stays inside
    // the last erased page and writes the erased value over erased cells.
    if (const qsizetype rest = block.size() % kWriteUnit; rest != 0)
        block.append(kWriteUnit - rest, '\xFF');
    const std::uint32_t address = m_write.image.baseAddress + static_cast<std::uint32_t>(offset);

    auto failed = [this] {
        StepDone done = std::move(m_write.done);
        if (done)
            done(false);
    };
    auto afterData = [=, this](bool ok) {
        if (!ok)
            return failed();
        // Overall progress scales the written bytes to the share left after the erase: with
        // eraseShare 1.0, half the image written gives 49.5; observe() gets the plain write
        // percentage instead.
        progress(static_cast<double>(written) * (100.0 - m_write.eraseShare) / static_cast<double>(data.size()));
        observe(FirmwareStep::Writing, 100.0 * static_cast<double>(written) / static_cast<double>(data.size()), written);
        writeBlock(index + 1);
    };
    auto afterAddress = [=, this](bool ok) {
        if (!ok)
            return failed();
        exchangeFrame(bootloader::writeDataFrame(block), kWriteDataAckMs,
                      QStringLiteral("Timeout or Error waiting for WRITE MEMORY DATA ACK"), afterData);
    };
    auto afterCommand = [=, this](bool ok) {
        if (!ok)
            return failed();
        exchangeFrame(bootloader::writeAddressFrame(address), kWriteAddressAckMs,
                      QStringLiteral("Timeout or Error waiting for WRITE MEMORY ADDRESS ACK"), afterAddress);
    };
    // Each block is a three-step exchange, command then address then data, each waiting for its
    // own acknowledgement; the next block starts only from afterData.
    exchangeCommand(bootloader::kWriteMemory, kWriteCmdAckMs, QStringLiteral("Timeout or Error waiting for WRITE MEMORY CMD ACK"),
                    afterCommand);
}

void FirmwareUpdater::observe(FirmwareStep step, double percent, qint64 bytesDone)
{
    // The current step is recorded even when no observer is set.
    m_step = step;
    if (!m_observer)
        return;
    FirmwareProgress p;
    p.step = step;
    p.percent = percent;
    p.bytesDone = bytesDone;
    p.bytesTotal = m_image.data.size();
    const bool moving = step == FirmwareStep::Writing || step == FirmwareStep::Verifying;
    // Speed and time left are computed only while writing or verifying, with bytes done and a
    // started clock: 1000 of 4000 bytes in 2 s give 500 bytes per second and 6 s left.
    if (moving && bytesDone > 0 && m_write.clock.isValid()) {
        const double seconds = static_cast<double>(m_write.clock.nsecsElapsed()) / 1e9;
        // With no elapsed time the division would be by zero, so both figures then keep their
        // defaults.
        if (seconds > 0) {
            p.bytesPerSecond = static_cast<double>(bytesDone) / seconds;
            p.secondsLeft = static_cast<double>(p.bytesTotal - bytesDone) / p.bytesPerSecond;
        }
    }
    if (step == FirmwareStep::Succeeded || step == FirmwareStep::WrittenNotRestarted)
        p.secondsLeft = 0;
    // Only the failed and written-but-not-restarted steps carry m_endReason as their message.
    if (step == FirmwareStep::Failed || step == FirmwareStep::WrittenNotRestarted)
        p.message = m_endReason;
    m_observer(p);
}

} // namespace rv

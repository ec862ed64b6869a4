// Reading the written image back (Read Memory) and comparing it, before the board is restarted.
#include "firmware/bootloader_frames.h"
#include "firmware/firmware_updater.h"
#include "logging/debuglogger.h"

#include <algorithm>

namespace rv {

// When verification is turned off the step succeeds at once; otherwise the caller's callback is
// parked in m_write.done and the image is read back from offset 0.
void FirmwareUpdater::updateFirmwareValidate(StepDone done)
{
    DebugLogger::d(QStringLiteral("updateFirmwareValidate()"));
    if (!m_options.verify) {
        done(true);
        return;
    }
    m_write.done = std::move(done);
    // Restarted here so the bytes-per-second figure observe() gives for the Verifying step counts
    // only reading time.
    m_write.clock.start();
    observe(FirmwareStep::Verifying);
    readBlock(0, [this](bool ok) {
        // Moved out of m_write before the call, so it runs once and m_write.done is left empty.
        StepDone finished = std::move(m_write.done);
        if (finished)
            finished(ok);
    });
}

void FirmwareUpdater::readBlock(qsizetype offset, StepDone done)
{
    const QByteArray &data = m_image.data;
    // Offsets advance by each block's length until they reach the image size; only then is the
    // image reported as verified and the chain ends with success.
    if (offset >= data.size()) {
        DebugLogger::i(kVerifiedText);
        report(kVerifiedText);
        done(true);
        return;
    }
    // Every block is kBlockSize bytes except the last, which takes only what remains of the image.
    const int length = static_cast<int>(std::min<qsizetype>(bootloader::kBlockSize, data.size() - offset));
    const std::uint32_t address = m_image.baseAddress + static_cast<std::uint32_t>(offset);

    auto compare = [=, this](AckWait::Result result, const QByteArray &read) {
        if (result != AckWait::Result::Ack) {
            if (result == AckWait::Result::TimedOut)
                DebugLogger::w(QStringLiteral("Timeout or Error waiting for READ MEMORY DATA, error: ")
                               + AckWait::timeoutText(kReadDataMs));
            return done(false);
        }
        const QByteArray expected = data.sliced(offset, length);
        if (read != expected) {
            // The first byte that differs, with both values: a technician can tell a stuck bit
            // or a page never erased from a shifted image.
            qsizetype at = 0;
            // Finds the first differing index: expected 01 02 03 against read 01 02 07 stops at 2,
            // and the text names address + 2 with 0x03 expected and 0x07 read.
            while (at < length && read[at] == expected[at])
                ++at;
            m_endReason = verifyMismatchText(address + static_cast<std::uint32_t>(at),
                                             static_cast<quint8>(expected[at]), static_cast<quint8>(read[at]));
            DebugLogger::w(m_endReason);
            return done(false);
        }
        observe(FirmwareStep::Verifying, 100.0 * static_cast<double>(offset + length) / static_cast<double>(data.size()),
                offset + length);
        readBlock(offset + length, done);
    };
    auto afterAddress = [=, this](bool ok) {
        if (!ok)
            return done(false);
        // The read wait is registered before the length frame goes out and is armed only once the
        // send has finished.
        m_ack.startRead(kReadDataMs, length, compare);
        // The length frame carries the byte count less one, so a block of length L is requested as
        // L - 1.
        const QByteArray lengthFrame = bootloader::commandFrame(static_cast<std::uint8_t>(length - 1));
        updateFirmwareSendBytes(lengthFrame, [this] { m_ack.arm(); });
    };
    auto afterCommand = [=, this](bool ok) {
        if (!ok)
            return done(false);
        exchangeFrame(bootloader::writeAddressFrame(address), kReadAddressAckMs,
                      QStringLiteral("Timeout or Error waiting for READ MEMORY ADDRESS ACK"), afterAddress);
    };
    // The command alone tells read protection: a protected part refuses Read Memory at once.
    m_ack.start(kReadCmdAckMs, [=, this](AckWait::Result result) {
        // A refusal of the very first command means the part is read-protected: the image counts
        // as written but not verified and the step still succeeds; a refusal at a later block
        // fails.
        if (result == AckWait::Result::Refused && offset == 0) {
            DebugLogger::w(kNotVerifiedText);
            report(kNotVerifiedText);
            return done(true);
        }
        if (result == AckWait::Result::TimedOut)
            DebugLogger::w(QStringLiteral("Timeout or Error waiting for READ MEMORY CMD ACK, error: ")
                           + AckWait::timeoutText(kReadCmdAckMs));
        afterCommand(result == AckWait::Result::Ack);
    });
    updateFirmwareSendCmd(bootloader::kReadMemory, [this] { m_ack.arm(); });
}

} // namespace rv

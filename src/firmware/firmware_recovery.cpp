// Before a recovery run's sync: completing a frame that an interrupted update left pending.
//
// An update cut off mid-frame (the tool killed, the cable pulled) leaves the bootloader waiting
// for the rest of that frame: a write address, a data frame, a page list, a read length, a Go
// address, or the second byte of a command. It would take our sync bytes as the frame's content
// and say nothing, and the run would fail without a hint. So a recovery run first sends 0xFF
// until the bootloader answers:
// - a page list gets 0xFFFF pages (no such page) or a wrong checksum, and is refused; 0x00
//   would have made a valid "erase page 0" frame;
// - an address gets 0xFF bytes whose checksum fails, and is refused (should the bytes already
//   received make it pass, the data frame that follows is filled like any other; a Go address
//   that passed would start the application);
// - a read length 0xFF 0xFF is no byte and its complement, and is refused;
// - a data frame writes 0xFF, which leaves erased cells as they are;
// - a command waiting for its second byte gets 0xFF, which is no complement, and is refused.
// Once the bootloader waits for a command, every further pair of 0xFF is refused too, so the
// filler ends at the first NACK. What was sent beyond the frame's end leaves NACKs to drain and
// possibly one odd 0xFF as the first half of a command; single 0xFF bytes, each awaited, settle
// that before the sync goes out. A bootloader that never answers (not synchronised: it ignores
// everything but 0x7F) gets at most kFillerLimit bytes and then the sync as usual.
#include "firmware/bootloader_frames.h"
#include "firmware/firmware_updater.h"
#include "logging/debuglogger.h"
#include "protocol/motor_control_protocol.h"

#include <algorithm>

namespace rv {

bool FirmwareUpdater::completesPendingFrame() const
{
    // Only a recovery run can meet a bootloader an earlier run left mid-frame (a normal run
    // starts the bootloader afresh). A ROM bootloader measures the baud rate on the first byte it
    // receives, which must be the sync byte: it never gets filler.
    return m_options.boardInBootloader && !m_options.romBootloader;
}

void FirmwareUpdater::completePendingFrame(std::function<void()> next)
{
    if (!completesPendingFrame()) {
        next();
        return;
    }
    DebugLogger::d(QStringLiteral("completePendingFrame()"));
    m_filler = Filler();
    m_filler.next = std::move(next);
    m_fillerWait.setSingleShot(true);
    m_fillerWait.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_fillerWait, &QTimer::timeout, this, &FirmwareUpdater::fillerWaitOver, Qt::UniqueConnection);
    m_engine.discardPendingInput();
    m_filler.answers = QObject::connect(&m_engine, &MotorControlProtocol::updateData, this,
                                        &FirmwareUpdater::fillerAnswer);
    fillerWaitOver();
}

void FirmwareUpdater::fillerWaitOver()
{
    if (m_filler.refused) {
        // Quiet now: the answers to whatever followed the frame's end have all come.
        QObject::disconnect(m_filler.answers);
        fillerProbe(1);
        return;
    }
    if (m_filler.sent >= kFillerLimit) {
        QObject::disconnect(m_filler.answers);
        if (m_filler.answered) {
            fillerProbe(1);
            return;
        }
        fillerDone(QStringLiteral("no answer to %1 filler bytes: the bootloader waits for its sync")
                       .arg(m_filler.sent));
        return;
    }
    // The look for an answer after the previous chunk was the pause before this one.
    const qsizetype count = std::min<qsizetype>(kFillerChunk, kFillerLimit - m_filler.sent);
    m_filler.sent += count;
    writeNow(QByteArray(count, '\xFF'));
    m_fillerWait.start(kFillerAnswerMs);
}

void FirmwareUpdater::fillerAnswer(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    m_filler.answered = true;
    // An acknowledged frame may be followed by another one (an address by its data), so only a
    // refusal shows the bootloader waits for a command. A chunk may carry several answers.
    if (chunk.contains(static_cast<char>(bootloader::kNack)))
        m_filler.refused = true;
    // From then on the wait is for quiet: it restarts with every answer.
    if (m_filler.refused)
        m_fillerWait.start(kFillerQuietMs);
}

void FirmwareUpdater::fillerProbe(int probe)
{
    // The bootloader waits for a command, maybe with one 0xFF of ours as its first half. A 0xFF
    // answered NACK completed that pair; one without an answer is a first half itself, and the
    // next one completes it.
    m_ack.start(kFillerProbeMs, [this, probe](AckWait::Result result) {
        if (result != AckWait::Result::TimedOut) {
            fillerDone(QStringLiteral("%1 filler bytes completed a pending frame; the bootloader waits for a command")
                           .arg(m_filler.sent + probe));
            return;
        }
        if (probe < kFillerProbes) {
            fillerProbe(probe + 1);
            return;
        }
        fillerDone(QStringLiteral("%1 filler bytes sent; the bootloader answered, but not to the last ones")
                       .arg(m_filler.sent + probe));
    });
    updateFirmwareSendByte(0xFF, [this] { m_ack.arm(); });
}

void FirmwareUpdater::fillerDone(const QString &logLine)
{
    DebugLogger::i(logLine);
    QObject::disconnect(m_filler.answers);
    m_fillerWait.stop();
    std::function<void()> next = std::move(m_filler.next);
    m_filler = Filler();
    next();
}

} // namespace rv

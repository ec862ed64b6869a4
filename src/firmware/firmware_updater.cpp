// The update sequence: link check, image, bootloader entry, sync, program, validate, restart and
// the wait for the board's return; and the bootloader writes. Erasing and writing the image are in
// firmware_write.cpp, reading it back in firmware_verify.cpp.
#include "firmware/firmware_updater.h"

#include "firmware/bootloader_frames.h"
#include "firmware/precise_pause.h"
#include "logging/debuglogger.h"
#include "protocol/mcp_requests.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_transport.h"
#include "transport/socket_transport.h"

namespace rv {

FirmwareUpdater::FirmwareUpdater(MotorControlProtocol &engine, QObject *parent)
    : QObject(parent), m_engine(engine), m_ack(engine)
{
    m_linkPoll.setInterval(kRestartPollMs);
    QObject::connect(&m_linkPoll, &QTimer::timeout, this, &FirmwareUpdater::checkLinkBack);
}

FirmwareUpdater::~FirmwareUpdater()
{
    // The board may be left in its bootloader, but the host's link must not stay suspended
    // (while we wait for the board's return it runs already).
    if (m_running && !m_linkPoll.isActive()) {
        restoreLinkPortSettings();
        m_ack.cancel();
        m_engine.releaseLink();
        m_engine.setUpdating(false);
        m_engine._init();
    }
}

void FirmwareUpdater::updateFirmware(const QString &path, ProgressCallback onProgress, MessageCallback onMessage,
                                     DoneCallback onDone)
{
    if (m_running) {
        DebugLogger::w(QStringLiteral("updateFirmware(firmwareFile: ") + path
                       + QStringLiteral(") ignored: an update is already running"));
        return;
    }
    DebugLogger::d(QStringLiteral("updateFirmware(firmwareFile: ") + path + QLatin1Char(')'));
    m_engine.cancelSupervisionTimer();
    m_running = true;
    m_path = path;
    m_onProgress = std::move(onProgress);
    m_onMessage = std::move(onMessage);
    m_onDone = std::move(onDone);
    m_outcome = FirmwareStep::Failed;
    m_endReason.clear();

    if (!linkUsable()) {
        leaveUpdateMode();
        m_endReason = QStringLiteral("no serial port or network bridge is open");
        observe(FirmwareStep::Failed);
        endUpdate();
        deliver(false);
        return;
    }
    if (refuseRomWithoutSerialPort())
        return;
    // Requests still queued for the firmware, and any asked for meanwhile, would reach the
    // bootloader as commands: the link is the update's alone until it leaves update mode.
    m_engine.holdLink();
    // A bootloader answers ASPEP with NACKs, and enough of them make the receiver close the
    // transports: from now on every byte is the update's.
    if (m_options.boardInBootloader || m_options.romBootloader)
        m_engine.setUpdating(true);
    // The rest runs on the next turn, so no callback is ever called inside this call.
    QTimer::singleShot(0, this, [this] {
        observe(FirmwareStep::CheckingFile);
        if (!updateFirmwareProgramLoad(m_path)) {
            fail(QStringLiteral("Failed to program the file to the board"));
            return;
        }
        observe(FirmwareStep::EnteringBootloader);
        if (!m_options.boardInBootloader && !m_options.romBootloader) {
            // The firmware answers and jumps to its bootloader; the answer is of no interest
            // (it reaches the update stream, where nobody listens yet). The last ASPEP bytes.
            m_engine.cmdUserCmdNow(mcp::kUserStartBootloader, QByteArray());
        }
        m_engine.setUpdating(true);
        if (m_options.romBootloader && !useRomPortSettings())
            return;
        report(QStringLiteral("Connecting to the board..."));
        QTimer::singleShot(kBootloaderStartMs, Qt::PreciseTimer, this,
                           [this] { completePendingFrame([this] { afterLoad(); }); });
    });
}

bool FirmwareUpdater::linkUsable()
{
    return (m_engine.serialTransport().isAvailable() && m_engine.serialConnected()) || m_engine.socketConnected();
}

void FirmwareUpdater::afterLoad()
{
    updateFirmwareSyncConnect([this](bool synced) {
        if (!synced) {
            fail(QStringLiteral("Failed to connect to the driver board"),
                 QStringLiteral("Failed to connect to the board"));
            return;
        }
        updateFirmwareProgram([this](bool programmed) {
            if (!programmed) {
                fail(QStringLiteral("Failed to program the file to the board"));
                return;
            }
            report(QStringLiteral("Validating the ROM data with the file..."));
            updateFirmwareValidate([this](bool valid) {
                if (!valid) {
                    fail(QStringLiteral("Failed to program the file to the board"),
                         m_endReason.isEmpty() ? kVerifyMismatchText : m_endReason);
                    return;
                }
                restartAndWaitForLink();
            });
        });
    });
}

void FirmwareUpdater::restartAndWaitForLink()
{
    report(QStringLiteral("Restarting the board..."));
    observe(FirmwareStep::Restarting);
    startImage([this](bool started) {
        if (!started)
            return endNotRestarted();
        // The application answers PINGs once it runs; the supervision sends them every 2 s.
        m_pingsAtRestart = m_engine.pingAnswers();
        leaveUpdateMode();
        m_restartClock.start();
        m_linkPoll.start();
    });
}

void FirmwareUpdater::checkLinkBack()
{
    if (m_engine.pingAnswers() > m_pingsAtRestart) {
        m_linkPoll.stop();
        DebugLogger::i(QStringLiteral("the board runs its firmware again"));
        m_outcome = FirmwareStep::Succeeded;
        observe(FirmwareStep::Succeeded, 100, m_image.data.size());
        endUpdate();
        deliver(true);
        return;
    }
    if (m_restartClock.elapsed() < kRestartLinkMs)
        return;
    endNotRestarted();
}

// ---------------------------------------------------------------------------------------------
// Steps

void FirmwareUpdater::updateFirmwareSyncConnect(StepDone done)
{
    DebugLogger::d(QStringLiteral("updateFirmwareSyncConnect()"));
    syncAttempt(1, false, std::move(done));
}

void FirmwareUpdater::syncAttempt(int attempt, bool lastTimedOut, StepDone done)
{
    m_ack.start(kSyncAckMs, [this, attempt, lastTimedOut, done = std::move(done)](AckWait::Result result) {
        if (result == AckWait::Result::Ack) {
            done(true);
            return;
        }
        // A bootloader synchronised already (an earlier update stopped half-way) takes a sync
        // byte as the first byte of a command and says nothing; the next one is not that
        // command's complement and gets NACK. Then it waits for a command: synchronised.
        if (result == AckWait::Result::Refused && lastTimedOut) {
            DebugLogger::i(QStringLiteral("the bootloader was synchronised already"));
            done(true);
            return;
        }
        // A refusal is not logged: the next attempt may well succeed.
        const bool timedOut = result == AckWait::Result::TimedOut;
        if (timedOut)
            DebugLogger::w(QStringLiteral("Error waiting for SYNC ACK, error: ") + AckWait::timeoutText(kSyncAckMs));
        if (attempt >= kSyncAttempts) {
            done(false);
            return;
        }
        syncAttempt(attempt + 1, timedOut, done);
    });
    updateFirmwareSendByte(bootloader::kSync, [this] { m_ack.arm(); });
}

bool FirmwareUpdater::updateFirmwareProgramLoad(const QString &path)
{
    DebugLogger::d(QStringLiteral("updateFirmwareProgram(firmwareFile: ") + path + QLatin1Char(')'));
    report(QStringLiteral("Loading the file '") + path + QStringLiteral("'..."));
    const FirmwareImageResult read = readIntelHexFile(path);
    if (!read.ok()) {
        DebugLogger::w(read.warning);
        m_endReason = read.warning; // the user may not be told in a toast, but the progress view says it
        if (read.tellUser)
            report(read.warning);
        return false;
    }
    m_image = read.image;
    return true;
}

void FirmwareUpdater::updateFirmwareProgram(StepDone done)
{
    updateFirmwareWrite(m_image, std::move(done));
}

void FirmwareUpdater::updateFirmwareRestart(StepDone done)
{
    DebugLogger::d(QStringLiteral("updateFirmwareRestart()"));
    updateFirmwareSendCmd(bootloader::kRestart, [done = std::move(done)] { done(true); });
}

// ---------------------------------------------------------------------------------------------
// Sending

namespace {

// A pause before a write counts from the arrival of the answer it follows, not from the moment
// the event loop got round to that answer; with no answer to follow, from now.
PrecisePause::Clock::time_point pauseFrom(const AckWait &ack)
{
    return ack.lastAnswerAt().value_or(PrecisePause::Clock::now());
}

} // namespace

void FirmwareUpdater::updateFirmwareSendByte(std::uint8_t byte, std::function<void()> sent)
{
    PrecisePause::after(this, pauseFrom(m_ack), std::chrono::milliseconds(kBytePauseMs), [this, byte, sent = std::move(sent)] {
        m_engine.discardPendingInput();
        writeNow(QByteArray(1, static_cast<char>(byte)));
        if (sent)
            sent();
    });
}

void FirmwareUpdater::updateFirmwareSendBytes(const QByteArray &frame, std::function<void()> sent)
{
    PrecisePause::after(this, pauseFrom(m_ack), std::chrono::milliseconds(kFramePauseMs), [this, frame, sent = std::move(sent)] {
        m_engine.discardPendingInput();
        writeNow(frame);
        if (sent)
            sent();
    });
}

void FirmwareUpdater::updateFirmwareSendCmd(std::uint8_t command, std::function<void()> sent)
{
    // One timer for both bytes: two timers due at the same moment would not promise an order.
    PrecisePause::after(this, pauseFrom(m_ack), std::chrono::milliseconds(kBytePauseMs), [this, command, sent = std::move(sent)] {
        const QByteArray frame = bootloader::commandFrame(command);
        m_engine.discardPendingInput();
        writeNow(frame.left(1));
        writeNow(frame.right(1));
        if (sent)
            sent();
    });
}

void FirmwareUpdater::exchangeCommand(std::uint8_t command, int timeoutMs, const QString &timeoutWarning,
                                      StepDone next)
{
    m_ack.start(timeoutMs, [timeoutMs, timeoutWarning, next = std::move(next)](AckWait::Result result) {
        // A refusal ends the step without a line of its own; the caller's failure line follows.
        if (result == AckWait::Result::TimedOut)
            DebugLogger::w(timeoutWarning + QStringLiteral(", error: ") + AckWait::timeoutText(timeoutMs));
        next(result == AckWait::Result::Ack);
    });
    updateFirmwareSendCmd(command, [this] { m_ack.arm(); });
}

void FirmwareUpdater::exchangeFrame(const QByteArray &frame, int timeoutMs, const QString &timeoutWarning,
                                    StepDone next)
{
    m_ack.start(timeoutMs, [timeoutMs, timeoutWarning, next = std::move(next)](AckWait::Result result) {
        if (result == AckWait::Result::TimedOut)
            DebugLogger::w(timeoutWarning + QStringLiteral(", error: ") + AckWait::timeoutText(timeoutMs));
        next(result == AckWait::Result::Ack);
    });
    updateFirmwareSendBytes(frame, [this] { m_ack.arm(); });
}

void FirmwareUpdater::writeNow(const QByteArray &bytes)
{
    SendResult result;
    if (m_engine.serialConnected())
        result = m_engine.serialTransport().sendSync(bytes);
    else if (m_engine.socketConnected())
        result = m_engine.socketTransport().sendSync(bytes);
    else
        return; // no link any more: the answer wait will tell
    if (result.written < bytes.size()) {
        DebugLogger::w(QStringLiteral("[UPDATE]write failed(sent: %1, dataLength: %2)")
                           .arg(result.written)
                           .arg(bytes.size()));
    }
}

// ---------------------------------------------------------------------------------------------
// Ending

void FirmwareUpdater::leaveUpdateMode()
{
    restoreLinkPortSettings();
    m_ack.cancel();
    m_ack.forgetAnswer();
    m_engine.releaseLink();
    m_engine.setUpdating(false);
    m_engine._init();
}

void FirmwareUpdater::endUpdate()
{
    m_ack.cancel();
    m_linkPoll.stop();
    m_running = false;
    m_image = FirmwareImage();
    m_write = Write();
    m_options = FirmwareUpdateOptions();
}

void FirmwareUpdater::deliver(bool ok)
{
    DoneCallback done = std::move(m_onDone);
    m_onDone = nullptr;
    m_onProgress = nullptr;
    m_onMessage = nullptr;
    m_observer = nullptr;
    if (done)
        QTimer::singleShot(0, this, [done, ok] { done(ok); });
}

void FirmwareUpdater::fail(const QString &warning, const QString &message)
{
    leaveUpdateMode();
    DebugLogger::w(warning);
    if (!message.isEmpty())
        report(message);
    if (m_endReason.isEmpty())
        m_endReason = message.isEmpty() ? warning : message;
    m_outcome = FirmwareStep::Failed;
    observe(FirmwareStep::Failed);
    endUpdate();
    deliver(false);
}

void FirmwareUpdater::report(const QString &message)
{
    if (m_onMessage)
        m_onMessage(message);
}

void FirmwareUpdater::progress(double percent)
{
    if (m_onProgress)
        m_onProgress(percent);
}

} // namespace rv

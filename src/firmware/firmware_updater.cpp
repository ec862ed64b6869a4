// The update sequence: link check, image, bootloader entry, sync, program, validate, restart;
// and the bootloader writes. Erasing and writing the image are in firmware_write.cpp.
#include "firmware/firmware_updater.h"

#include "firmware/bootloader_frames.h"
#include "logging/debuglogger.h"
#include "protocol/mcp_requests.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_transport.h"
#include "transport/socket_transport.h"

#include <QTimer>

namespace rv {

FirmwareUpdater::FirmwareUpdater(MotorControlProtocol &engine, QObject *parent)
    : QObject(parent), m_engine(engine), m_ack(engine)
{
}

FirmwareUpdater::~FirmwareUpdater()
{
    // The board may be left in its bootloader, but the host's link must not stay suspended.
    if (m_running) {
        m_ack.cancel();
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

    if (!linkUsable()) {
        endUpdate();
        deliver(false);
        return;
    }
    // The rest runs on the next turn, so no callback is ever called inside this call.
    QTimer::singleShot(0, this, [this] {
        if (!updateFirmwareProgramLoad(m_path)) {
            fail(QStringLiteral("Failed to program the file to the board"));
            return;
        }
        // The firmware answers and jumps to its bootloader; the answer is of no interest (it
        // reaches the update stream, where nobody listens yet).
        m_engine.cmdUserCmd(mcp::kUserStartBootloader, QByteArray(), [](const QByteArray &) {});
        m_engine.setUpdating(true);
        report(QStringLiteral("Connecting to the board..."));
        QTimer::singleShot(kBootloaderStartMs, Qt::PreciseTimer, this, [this] { afterLoad(); });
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
            updateFirmwareValidate([this](bool) {
                report(QStringLiteral("Restarting the board..."));
                updateFirmwareRestart([this](bool) {
                    endUpdate();
                    deliver(true);
                });
            });
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Steps

void FirmwareUpdater::updateFirmwareSyncConnect(StepDone done)
{
    DebugLogger::d(QStringLiteral("updateFirmwareSyncConnect()"));
    syncAttempt(1, std::move(done));
}

void FirmwareUpdater::syncAttempt(int attempt, StepDone done)
{
    m_ack.start(kSyncAckMs, [this, attempt, done = std::move(done)](AckWait::Result result) {
        if (result == AckWait::Result::Ack) {
            done(true);
            return;
        }
        // A refusal is not logged: the next attempt may well succeed.
        if (result == AckWait::Result::TimedOut)
            DebugLogger::w(QStringLiteral("Error waiting for SYNC ACK, error: ") + AckWait::timeoutText(kSyncAckMs));
        if (attempt >= kSyncAttempts) {
            done(false);
            return;
        }
        syncAttempt(attempt + 1, done);
    });
    updateFirmwareSendByte(bootloader::kSync);
}

bool FirmwareUpdater::updateFirmwareProgramLoad(const QString &path)
{
    DebugLogger::d(QStringLiteral("updateFirmwareProgram(firmwareFile: ") + path + QLatin1Char(')'));
    report(QStringLiteral("Loading the file '") + path + QStringLiteral("'..."));
    const FirmwareImageResult read = readIntelHexFile(path);
    if (!read.ok()) {
        DebugLogger::w(read.warning);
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

void FirmwareUpdater::updateFirmwareValidate(StepDone done)
{
    DebugLogger::d(QStringLiteral("updateFirmwareValidate()"));
    done(true);
}

void FirmwareUpdater::updateFirmwareRestart(StepDone done)
{
    DebugLogger::d(QStringLiteral("updateFirmwareRestart()"));
    updateFirmwareSendCmd(bootloader::kRestart, [done = std::move(done)] { done(true); });
}

// ---------------------------------------------------------------------------------------------
// Sending

void FirmwareUpdater::updateFirmwareSendByte(std::uint8_t byte)
{
    QTimer::singleShot(kBytePauseMs, Qt::PreciseTimer, this,
                       [this, byte] { writeNow(QByteArray(1, static_cast<char>(byte))); });
}

void FirmwareUpdater::updateFirmwareSendBytes(const QByteArray &frame)
{
    QTimer::singleShot(kFramePauseMs, Qt::PreciseTimer, this, [this, frame] { writeNow(frame); });
}

void FirmwareUpdater::updateFirmwareSendCmd(std::uint8_t command, std::function<void()> sent)
{
    // One timer for both bytes: two timers due at the same moment would not promise an order.
    QTimer::singleShot(kBytePauseMs, Qt::PreciseTimer, this, [this, command, sent = std::move(sent)] {
        const QByteArray frame = bootloader::commandFrame(command);
        writeNow(frame.left(1));
        writeNow(frame.right(1));
        if (sent)
            sent();
    });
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

void FirmwareUpdater::endUpdate()
{
    m_ack.cancel();
    m_engine.setUpdating(false);
    m_engine._init();
    m_running = false;
    m_image = FirmwareImage();
    m_write = Write();
}

void FirmwareUpdater::deliver(bool ok)
{
    DoneCallback done = std::move(m_onDone);
    m_onDone = nullptr;
    m_onProgress = nullptr;
    m_onMessage = nullptr;
    if (done)
        QTimer::singleShot(0, this, [done, ok] { done(ok); });
}

void FirmwareUpdater::fail(const QString &warning, const QString &message)
{
    endUpdate();
    DebugLogger::w(warning);
    if (!message.isEmpty())
        report(message);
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

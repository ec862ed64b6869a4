#pragma once

#include "firmware/ack_wait.h"
#include "firmware/intel_hex.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace rv {

class MotorControlProtocol;

// Updates the driver board's firmware from an Intel HEX file through its serial bootloader, over
// the serial port or network bridge the engine already has open.
//
// The dialogue is an asynchronous state machine on the event loop: every pause is a single-shot
// timer and every answer an AckWait on the engine's update stream; nothing blocks except the
// transports' own short write-with-retry. Whatever the outcome, the engine leaves update mode
// and its supervision is restarted (`setUpdating(false)` + `_init()`), also when the updater is
// destroyed half-way.
//
// The one who starts the update owns the updater and keeps it (and the engine, which must
// outlive it) until `done` has arrived. The bootloader texts are English only and never
// localised.
class FirmwareUpdater : public QObject
{
    Q_OBJECT
public:
    using ProgressCallback = std::function<void(double percent)>;
    using MessageCallback = std::function<void(const QString &text)>;
    using DoneCallback = std::function<void(bool ok)>;
    using StepDone = std::function<void(bool ok)>;

    // Pauses before a bootloader write: a command's two bytes leave together after kBytePauseMs,
    // a frame after kFramePauseMs.
    static constexpr int kBytePauseMs = 5;
    static constexpr int kFramePauseMs = 20;
    // After asking the firmware to start its bootloader: our request may still wait up to 20 ms
    // behind the transport's send spacing, and the firmware's answer to it must have come and
    // gone before we listen for the sync answer.
    static constexpr int kBootloaderStartMs = 50;
    // How long each answer is awaited.
    static constexpr int kSyncAckMs = 500;
    static constexpr int kSyncAttempts = 3;
    static constexpr int kEraseCmdAckMs = 500;
    static constexpr int kErasePagesAckMs = 2000;
    static constexpr int kWriteCmdAckMs = 2000;
    static constexpr int kWriteAddressAckMs = 500;
    static constexpr int kWriteDataAckMs = 20000; // a block's flash write happens in this wait

    explicit FirmwareUpdater(MotorControlProtocol &engine, QObject *parent = nullptr);
    ~FirmwareUpdater() override;

    // The whole update. `onProgress` gets percentages (0 to 100), `onMessage` status texts,
    // `onDone` the result, once, on a later turn of the event loop (never inside this call).
    // Without a usable link the result is false at once and nothing is sent. The file is read
    // and checked before the board is asked into its bootloader, so a bad file leaves the board
    // running its firmware. A call while an update runs is ignored (logged).
    void updateFirmware(const QString &path, ProgressCallback onProgress, MessageCallback onMessage,
                        DoneCallback onDone);
    bool running() const { return m_running; }

    // ---- the steps of updateFirmware (the engine must be in update mode) ----
    // Up to three syncs (0x7F), each awaited 500 ms.
    void updateFirmwareSyncConnect(StepDone done);
    // Reading half: logs, reports "Loading the file ...", reads and checks the image; false
    // after logging (and, where the user should know, reporting) why.
    bool updateFirmwareProgramLoad(const QString &path);
    // Writing half: hands the image read by the reading half to updateFirmwareWrite.
    void updateFirmwareProgram(StepDone done);
    // Erases the pages the image covers and writes it in 256-byte blocks.
    void updateFirmwareWrite(const FirmwareImage &image, StepDone done);
    // Nothing to exchange: the bootloader acknowledged every block it wrote.
    void updateFirmwareValidate(StepDone done);
    // Sends 0xB1 0x4E; `done` once the two bytes have left (no answer is awaited).
    void updateFirmwareRestart(StepDone done);

    // Writes go straight to the transport in use (serial first, then socket) with its
    // write-with-retry, each call its own write (its own datagram), after the pause.
    void updateFirmwareSendByte(std::uint8_t byte);
    void updateFirmwareSendBytes(const QByteArray &frame);
    // The command byte and its complement, in that order, 5 ms from now; `sent` (may be empty)
    // runs right after they were written.
    void updateFirmwareSendCmd(std::uint8_t command, std::function<void()> sent = {});

private:
    struct Write
    {
        FirmwareImage image;
        StepDone done;
        double eraseShare = 0; // percent shown once the pages are erased
        int blocks = 0;
    };

    bool linkUsable();
    void afterLoad();
    void syncAttempt(int attempt, StepDone done);
    // Starts the answer wait and then `send`; a time-out logs `timeoutWarning` + the failure's
    // text. `next` gets true only for an acknowledgement.
    void exchange(const std::function<void()> &send, int timeoutMs, const QString &timeoutWarning,
                  StepDone next);
    void eraseAndWrite();
    void writeBlock(int index);
    void writeNow(const QByteArray &bytes);
    // Leaves update mode, restarts the engine, then (after the caller's log lines and message)
    // hands the result over on a later turn.
    void endUpdate();
    void deliver(bool ok);
    void fail(const QString &warning, const QString &message = QString());
    void report(const QString &message);
    void progress(double percent);

    MotorControlProtocol &m_engine;
    AckWait m_ack;
    bool m_running = false;
    QString m_path;
    FirmwareImage m_image;
    Write m_write;
    ProgressCallback m_onProgress;
    MessageCallback m_onMessage;
    DoneCallback m_onDone;
};

} // namespace rv

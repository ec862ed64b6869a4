#pragma once

#include "firmware/ack_wait.h"
#include "firmware/firmware_progress.h"
#include "firmware/intel_hex.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <algorithm>
#include <functional>

namespace rv {

class MotorControlProtocol;

// Updates the driver board's firmware from an Intel HEX file through its serial bootloader, over
// the serial port or network bridge the engine already has open.
//
// The dialogue is an asynchronous state machine on the event loop: every pause is a PrecisePause
// counted from the arrival of the answer it follows, and every answer an AckWait on the engine's
// update stream; nothing blocks except the transports' own short write-with-retry, the last
// fraction of a millisecond of each pause (spun out) and what is left of the send spacing before
// the entry command. Before each step the input received so far is
// discarded, and only answers that arrive after the step's last byte was written count. Whatever
// the outcome, the engine leaves update mode and its supervision is restarted
// (`setUpdating(false)` + `_init()`), also when the updater is destroyed half-way.
//
// A failed update never sends the restart command: a half-written image must not be started,
// and the board stays in its bootloader, where a later update (boardInBootloader) can reach it.
// After the restart command the update waits for the motor link to answer again; a board that
// does not come back is reported as such (kNotRestartedText), never as a success. A stock
// bootloader refuses our restart command; Go then starts the image, and a refused Go ends the
// update at once as written but not restarted.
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
    // After asking the firmware to start its bootloader: the firmware's answer to our request
    // must have come and gone before we listen for the sync answer.
    static constexpr int kBootloaderStartMs = 50;
    // How long each answer is awaited.
    static constexpr int kSyncAckMs = 500;
    static constexpr int kSyncAttempts = 3;
    static constexpr int kEraseCmdAckMs = 500;
    // The page list's answer comes once every page is erased: at least 2 s, and 50 ms a page
    // (a real part needs 20 to 40 ms for a 2 KiB page).
    static constexpr int kErasePagesAckMs = 2000;
    static constexpr int kEraseMsPerPage = 50;
    static int erasePagesAckMs(int pages) { return std::max(kErasePagesAckMs, kEraseMsPerPage * pages); }
    static constexpr int kWriteCmdAckMs = 2000;
    static constexpr int kWriteAddressAckMs = 500;
    static constexpr int kWriteDataAckMs = 20000; // a block's flash write happens in this wait
    static constexpr int kReadCmdAckMs = 2000;
    static constexpr int kReadAddressAckMs = 500;
    static constexpr int kReadDataMs = 2000;
    // After the restart command: how long the application may take to answer the link again
    // (the supervision PINGs every 2 s), and how often we look.
    static constexpr int kRestartLinkMs = 10000;
    static constexpr int kRestartPollMs = 100;
    // After the restart command: how long a refusal may take. Our own bootloader restarts
    // without a word; a stock one answers NACK at once, as it answers every command pair, whose
    // answers are awaited 500 ms elsewhere in the dialogue (time enough for the bridge's round
    // trip). Every update on our own board pays this once, against 10 s for the link.
    static constexpr int kRestartAnswerMs = 500;
    // Go: the command and the address it is to start.
    static constexpr int kGoCmdAckMs = 500;
    static constexpr int kGoAddressAckMs = 500;
    // The last block is padded with 0xFF to a multiple of this: flash that programs in 8-byte
    // units would otherwise fill the rest of the unit from whatever its buffer held.
    static constexpr int kWriteUnit = 8;
    // A recovery run first completes any frame an interrupted update left pending, with 0xFF
    // filler (firmware_recovery.cpp). The longest such frame is the page list of the largest
    // image we write (2 + 2 * 1024 pages + 1 bytes); two more bytes draw a NACK from a
    // bootloader that accepted the frame. The filler goes out in chunks, each followed by a short
    // look for an answer; once the bootloader has answered and gone quiet, single 0xFF bytes make
    // sure no half command is left before the sync.
    static constexpr int kLongestPendingFrame = 2 + 2 * static_cast<int>(flash::kMaxImageBytes / flash::kPageSize) + 1;
    static constexpr int kFillerLimit = kLongestPendingFrame + 2;
    static constexpr int kFillerChunk = 64;
    static constexpr int kFillerAnswerMs = 20;
    static constexpr int kFillerQuietMs = 50;
    static constexpr int kFillerProbeMs = 200;
    static constexpr int kFillerProbes = 2;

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
    // For the next update (kept until it ends): what it should do beyond the plain sequence, and
    // who follows its steps, percentages, speed and time left.
    void setOptions(FirmwareUpdateOptions options) { m_options = options; }
    void setProgressObserver(FirmwareProgressObserver observer) { m_observer = std::move(observer); }
    // How the last update ended (Succeeded, Failed or WrittenNotRestarted).
    FirmwareStep outcome() const { return m_outcome; }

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
    // Without the verify option nothing to exchange: the bootloader acknowledged every block it
    // wrote. With it, the written range is read back and compared (firmware_verify.cpp); a
    // bootloader that refuses to read (read protection) leaves the image "not verified", which
    // is no failure; a difference is one.
    void updateFirmwareValidate(StepDone done);
    // Sends 0xB1 0x4E; `done` once the two bytes have left (no answer is awaited).
    void updateFirmwareRestart(StepDone done);

    // Writes go straight to the transport in use (serial first, then socket) with its
    // write-with-retry, each call its own write (its own datagram), after the pause. Input
    // received before the write is discarded first; `sent` (may be empty) runs right after the
    // last byte was written.
    void updateFirmwareSendByte(std::uint8_t byte, std::function<void()> sent = {});
    void updateFirmwareSendBytes(const QByteArray &frame, std::function<void()> sent = {});
    // The command byte and its complement, in that order, 5 ms from now.
    void updateFirmwareSendCmd(std::uint8_t command, std::function<void()> sent = {});

private:
    struct Write
    {
        FirmwareImage image;
        StepDone done;
        double eraseShare = 0; // percent shown once the pages are erased
        int blocks = 0;
        QElapsedTimer clock;   // since the first block (or the first read) went out
    };

    bool linkUsable();
    // Recovery (firmware_recovery.cpp): in a recovery run, and never before a ROM bootloader's
    // baud-rate measurement, 0xFF filler completes a frame left pending; then `next`.
    bool completesPendingFrame() const;
    void completePendingFrame(std::function<void()> next);
    void fillerWaitOver();
    void fillerAnswer(const QByteArray &chunk);
    void fillerProbe(int probe);
    void fillerDone(const QString &logLine);
    void afterLoad();
    void syncAttempt(int attempt, bool lastTimedOut, StepDone done);
    // Starts the answer wait, then sends the command pair (`command`) or the frame; the wait is
    // armed once the last byte is written. A time-out logs `timeoutWarning` + the failure's text.
    // `next` gets true only for an acknowledgement.
    void exchangeCommand(std::uint8_t command, int timeoutMs, const QString &timeoutWarning, StepDone next);
    void exchangeFrame(const QByteArray &frame, int timeoutMs, const QString &timeoutWarning, StepDone next);
    void eraseAndWrite();
    void writeBlock(int index);
    void readBlock(qsizetype offset, StepDone done);
    void writeNow(const QByteArray &bytes);
    void restartAndWaitForLink();
    void checkLinkBack();
    // Starts the written image (firmware_restart.cpp): the restart command, and Go where the
    // bootloader refuses it; `started` gets false when the bootloader refuses Go too.
    void startImage(StepDone started);
    void goToImage(StepDone started);
    // The image is written, but the board stays in its bootloader: the end of the update.
    void endNotRestarted();
    // The chip's ROM bootloader (firmware_rom.cpp). Over the bridge the update ends at once
    // (true); the port is set for the chip before the sync (false after failing the update)
    // and back to the link's settings whenever the update leaves update mode.
    bool refuseRomWithoutSerialPort();
    bool useRomPortSettings();
    void restoreLinkPortSettings();
    // Leaves update mode and restarts the engine.
    void leaveUpdateMode();
    // The end: forgets the update, then (after the caller's log lines and message) hands the
    // result over on a later turn.
    void endUpdate();
    void deliver(bool ok);
    void fail(const QString &warning, const QString &message = QString());
    void report(const QString &message);
    void progress(double percent);
    void observe(FirmwareStep step, double percent = 0, qint64 bytesDone = 0);

    MotorControlProtocol &m_engine;
    AckWait m_ack;
    bool m_running = false;
    QString m_path;
    FirmwareImage m_image;
    Write m_write;
    ProgressCallback m_onProgress;
    MessageCallback m_onMessage;
    DoneCallback m_onDone;
    FirmwareUpdateOptions m_options;
    FirmwareProgressObserver m_observer;
    FirmwareStep m_outcome = FirmwareStep::Failed;
    QString m_endReason; // carried by the end report
    FirmwareStep m_step = FirmwareStep::CheckingFile;
    QTimer m_linkPoll;
    QElapsedTimer m_restartClock;
    quint64 m_pingsAtRestart = 0;
    struct Filler
    {
        std::function<void()> next;
        qsizetype sent = 0;
        bool answered = false; // anything came back
        bool refused = false;  // a NACK came back: the pending frame, if any, has ended
        QMetaObject::Connection answers;
    };
    Filler m_filler;
    QTimer m_fillerWait; // the look for an answer after a chunk, then the wait for quiet
    bool m_romPortSettings = false; // the serial port is set for the chip's ROM bootloader
};

} // namespace rv

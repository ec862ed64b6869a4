#pragma once

#include "common/localizations.h"
#include "firmware/firmware_progress.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace rv {

class FirmwareAfterUpdate;
class Motor;
struct SavedParameters;

// How an update from the window is to run.
struct FirmwareStartRequest
{
    QString path;
    // A board that waits in its bootloader (no motor answers): nothing to save, nothing to compare.
    bool boardInBootloader = false;
    bool verify = false;
    // Where the parameters file goes (<documents>/Rotavisor/params) and the time in its name;
    // empty and invalid: the documents folder and now.
    QString documents;
    QDateTime now;
    // A board that waits in the chip's own ROM bootloader (serial only): nothing to save either.
    bool romBootloader = false;
};

// One firmware update started from the window, as a progress view follows it: the file, where
// the update stands (step, percent, speed, time left), how it ended and why, and whether the
// board was left waiting in its bootloader, where the same image can be written again
// without a motor link.
//
// Widget-free: the window's dialog shows it, tests drive it through the Motor (or feed
// progress reports straight in with `observe`).
class FirmwareUpdateRun : public QObject
{
    Q_OBJECT

public:
    explicit FirmwareUpdateRun(Motor &motor, QObject *parent = nullptr);

    // Starts the update of `path`; `boardInBootloader` writes a board that waits in its
    // bootloader (no motor link needed), `romBootloader` one that waits in the chip's own ROM
    // bootloader (serial only). False, with nothing sent, while an update runs already.
    bool start(const QString &path, bool boardInBootloader, bool romBootloader = false);
    // The same with the choices of the confirmation. Before anything is sent, the motor's last
    // complete read of this link is saved as a parameters file; when that fails the update does
    // not start (the file is the only way back) and the result says why, in the UI's language.
    // An empty result: the update started.
    QString start(const FirmwareStartRequest &request, const UiContext &ui);

    bool running() const { return m_running; }
    bool ended() const { return m_ended; }
    QString path() const { return m_path; }
    bool recovering() const { return m_recovering; }
    bool verifying() const { return m_verify; }
    // The parameters file written before this update ("" when none was).
    QString savedParameters() const { return m_savedParameters; }
    // After a successful update: the firmware version and the parameters against before.
    FirmwareAfterUpdate *after() const { return m_after; }
    const FirmwareProgress &progress() const { return m_progress; }
    // The step the update was in when it ended (for a failure: the step that failed).
    FirmwareStep lastWorkingStep() const { return m_lastWorkingStep; }
    // After a failure: a board answered in its bootloader during this run, and a failed update
    // never starts a half-written image, so the board still waits there.
    bool boardLeftInBootloader() const;

    // A progress report of the updater (public so tests can replay a sequence of reports).
    void observe(const FirmwareProgress &report);

signals:
    void changed();
    void finished(bool ok);

private:
    QPointer<Motor> m_motor;
    QString m_path;
    bool m_running = false;
    bool m_ended = false;
    bool m_recovering = false;
    bool m_verify = false;
    std::optional<QString> m_oldVersion;
    QString m_savedParameters;
    FirmwareAfterUpdate *m_after = nullptr;
    FirmwareProgress m_progress;
    FirmwareStep m_lastWorkingStep = FirmwareStep::CheckingFile;
};

// The texts of the progress view, in the window's language.
namespace firmware_text {

// "Checking the file", "Entering the bootloader", "Erasing", ... and the three ends.
QString stepName(FirmwareStep step, const UiContext &ui);
// "42 %", with "· 11.3 KiB/s · 6 s left" while the image moves and those are known.
QString figures(const FirmwareProgress &progress, const UiContext &ui);
// The end in one line: "Update finished", or "Failed while writing: <reason>", ...
QString outcome(const FirmwareProgress &progress, FirmwareStep failedStep, const UiContext &ui);
// Why the update did not start: the parameters could not be saved (not read yet, folder or file
// not writable).
QString saveProblem(const SavedParameters &saved, const UiContext &ui);

} // namespace firmware_text

} // namespace rv

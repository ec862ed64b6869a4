#pragma once

#include "common/localizations.h"
#include "firmware/firmware_progress.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace rv {

class Motor;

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

    bool running() const { return m_running; }
    bool ended() const { return m_ended; }
    QString path() const { return m_path; }
    bool recovering() const { return m_recovering; }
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

} // namespace firmware_text

} // namespace rv

#pragma once

#include "common/localizations.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

namespace rv {

class ConfirmDialog;
class FirmwareConfirmDialog;
class FirmwareUpdateDialog;
class FirmwareUpdateRun;
class Motor;
class PlatformServices;
class ToastSink;

// The UPDATE action of a serial or bridge link, from the button to the end: the file picker, the
// update with its progress dialog, and the way back for a board a failed update left in its
// bootloader. While an update runs, UPDATE shows its dialog again instead of starting another,
// `runningChanged` lets the page lock the link rows, and closing the window asks first.
class FirmwareUpdateFlow : public QObject
{
    Q_OBJECT

public:
    // `host` is the widget the dialogs belong to (their window is its window).
    FirmwareUpdateFlow(Motor &motor, PlatformServices &platform, ToastSink &toasts, const UiContext &ui,
                       QWidget *host);
    ~FirmwareUpdateFlow() override;

    // UPDATE was pressed. With the motor's link up: the picker, the confirmation, then the update. Without it but
    // with the port or bridge open: a question offering to write a board that waits in its
    // bootloader. With neither: a toast that says so.
    void updateRequested();
    // A file was picked (nothing when the picker was cancelled).
    void fileChosen(const std::optional<QString> &path, bool boardInBootloader);

    bool running() const;
    FirmwareUpdateRun &run() const { return *m_run; }
    FirmwareUpdateDialog *dialog() const;
    // The question on screen (recovery offer or close confirmation), if any.
    ConfirmDialog *question() const;
    // The confirmation after the file was picked, while it is open.
    FirmwareConfirmDialog *confirmation() const;

signals:
    void runningChanged(bool running);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pickFile(bool boardInBootloader);
    void confirm(const QString &path, bool boardInBootloader);
    void start(const QString &path, bool boardInBootloader);
    void showDialog();
    void guardWindow();
    void askBeforeClosing(QWidget *window);

    Motor &m_motor;
    PlatformServices &m_platform;
    ToastSink &m_toasts;
    UiContext m_ui;
    QPointer<QWidget> m_host;
    FirmwareUpdateRun *m_run;
    QPointer<FirmwareUpdateDialog> m_dialog;
    QPointer<ConfirmDialog> m_question;
    QPointer<FirmwareConfirmDialog> m_confirm;
    QPointer<QWidget> m_guarded;
    bool m_closeConfirmed = false;
    bool m_romChosen = false; // the board waits in the chip's ROM bootloader (chosen in the question)
};

} // namespace rv

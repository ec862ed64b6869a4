#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace rv {

// The kinds of short message the motor model asks the window to show.
enum class MotorToastKind { Info, Success, Warning, Error, Short };

// The calibration dialog: a title, a text and two buttons. The window shows it without
// blocking and calls exactly one of the three callbacks when it goes away: the button the user
// pressed, or `onDismissed` when it was closed some other way (so the model never stays stuck
// with its runtime polling suspended).
struct CalibrationDialogRequest
{
    QString title;
    QString content;
    QString stoppedLabel;
    QString cancelLabel;
    std::function<void()> onStopped;
    std::function<void()> onCancelled;
    std::function<void()> onDismissed;
};

// What the motor model may ask of the user interface. The model lives below the widgets, so it
// never builds a toast or a dialog itself; it hands already localised texts to this interface
// and the window decides how to show them.
class MotorUi
{
public:
    virtual ~MotorUi() = default;

    virtual void showToast(MotorToastKind kind, const QString &text) = 0;
    // A toast about the link itself (connected, lost). It outranks every other toast: a state
    // change reported in the same instant must not hide it.
    virtual void showLinkToast(MotorToastKind kind, const QString &text) { showToast(kind, text); }
    virtual void requestCalibrationDialog(const CalibrationDialogRequest &request) = 0;

    void infoToast(const QString &text) { showToast(MotorToastKind::Info, text); }
    void successToast(const QString &text) { showToast(MotorToastKind::Success, text); }
    void warningToast(const QString &text) { showToast(MotorToastKind::Warning, text); }
    void errorToast(const QString &text) { showToast(MotorToastKind::Error, text); }
    void shortToast(const QString &text) { showToast(MotorToastKind::Short, text); }
};

// Shows nothing: the model's default until a window is attached (the command-line tool, and
// code that only drives the motor). A calibration dialog that nobody can see is dismissed on the
// spot, so the model resumes polling.
class NullMotorUi final : public MotorUi
{
public:
    void showToast(MotorToastKind, const QString &) override {}
    void requestCalibrationDialog(const CalibrationDialogRequest &request) override;
};

// Keeps every request, for tests. Dialog requests stay open until the test presses a button.
class RecordingMotorUi final : public MotorUi
{
public:
    struct Toast
    {
        MotorToastKind kind;
        QString text;
        bool link = false; // shown as a link toast
    };

    void showToast(MotorToastKind kind, const QString &text) override;
    void showLinkToast(MotorToastKind kind, const QString &text) override;
    void requestCalibrationDialog(const CalibrationDialogRequest &request) override;

    // How many toasts of `kind` had exactly `text`.
    int count(MotorToastKind kind, const QString &text) const;
    // How many toasts of `kind` there were.
    int count(MotorToastKind kind) const;

    std::vector<Toast> toasts;
    std::vector<CalibrationDialogRequest> dialogs;
};

} // namespace rv

/*
 * Provides the two MotorUi implementations that have no window: NullMotorUi drops toasts and calls
 * a calibration request's onDismissed at once, so polling resumes. RecordingMotorUi appends every
 * toast and dialog request to public vectors that tests query with count.
 */
#include "motor/motor_ui.h"

#include <algorithm>

namespace rv {

void NullMotorUi::requestCalibrationDialog(const CalibrationDialogRequest &request)
{
    if (request.onDismissed)
        request.onDismissed();
}

void RecordingMotorUi::showToast(MotorToastKind kind, const QString &text)
{
    toasts.push_back({kind, text});
}

void RecordingMotorUi::showLinkToast(MotorToastKind kind, const QString &text)
{
    toasts.push_back({kind, text, true});
}

void RecordingMotorUi::requestCalibrationDialog(const CalibrationDialogRequest &request)
{
    dialogs.push_back(request);
}

int RecordingMotorUi::count(MotorToastKind kind, const QString &text) const
{
    // The text must match exactly, and toasts shown as link toasts count too.
    return static_cast<int>(
        std::count_if(toasts.begin(), toasts.end(), [&](const Toast &t) { return t.kind == kind && t.text == text; }));
}

int RecordingMotorUi::count(MotorToastKind kind) const
{
    return static_cast<int>(
        std::count_if(toasts.begin(), toasts.end(), [&](const Toast &t) { return t.kind == kind; }));
}

} // namespace rv

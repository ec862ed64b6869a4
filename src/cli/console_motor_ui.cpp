/*
 * Prints the motor model's toasts on stderr and records every one, so a command can ask any()
 * afterwards which kinds occurred.
 */
#include "cli/console_motor_ui.h"

#include <cstdio>

namespace rv::cli {

namespace {

const char *label(MotorToastKind kind)
{
    switch (kind) {
    case MotorToastKind::Info: return "info";
    case MotorToastKind::Success: return "ok";
    case MotorToastKind::Warning: return "warning";
    case MotorToastKind::Error: return "error";
    case MotorToastKind::Short: return "note";
    }
    // Fallback for a value outside the listed kinds.
    return "note";
}

} // namespace

void ConsoleMotorUi::showToast(MotorToastKind kind, const QString &text)
{
    // Stored before any filtering, so short toasts taken by the handler and toasts silenced by
    // quiet mode still count for any().
    m_toasts.push_back({kind, text});
    // A short toast with a handler goes only to the handler and is never printed.
    if (kind == MotorToastKind::Short && m_onShort) {
        m_onShort(text);
        return;
    }
    // Quiet mode still prints warnings and errors.
    if (m_quiet && kind != MotorToastKind::Warning && kind != MotorToastKind::Error)
        return;
    std::fprintf(stderr, "%s: %s\n", label(kind), qUtf8Printable(text));
    std::fflush(stderr);
}

void ConsoleMotorUi::requestCalibrationDialog(const CalibrationDialogRequest &request)
{
    std::fprintf(stderr, "%s: %s\n", label(MotorToastKind::Info), qUtf8Printable(request.title));
    // Only the title is printed, and the dialog is dismissed at once.
    if (request.onDismissed)
        request.onDismissed();
}

bool ConsoleMotorUi::any(MotorToastKind kind) const
{
    for (const auto &t : m_toasts) {
        if (t.kind == kind)
            return true;
    }
    return false;
}

} // namespace rv::cli

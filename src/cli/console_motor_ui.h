#pragma once

#include "motor/motor_ui.h"

#include <QString>

#include <functional>
#include <vector>

namespace rv::cli {

// The motor model's toasts, as the command-line tool shows them: one line each on stderr
// ("warning: Motor not connected!"), kept so a command can tell how an operation ended. A
// calibration dialog can't be answered here; it is dismissed at once.
class ConsoleMotorUi final : public MotorUi
{
public:
    struct Toast
    {
        MotorToastKind kind;
        QString text;
    };

    void showToast(MotorToastKind kind, const QString &text) override;
    void requestCalibrationDialog(const CalibrationDialogRequest &request) override;

    // Toasts of the short kind carry firmware progress; a command can take them over.
    void setShortToastHandler(std::function<void(const QString &)> handler) { m_onShort = std::move(handler); }
    void setQuiet(bool quiet) { m_quiet = quiet; }

    const std::vector<Toast> &toasts() const { return m_toasts; }
    bool any(MotorToastKind kind) const;

private:
    std::vector<Toast> m_toasts;
    std::function<void(const QString &)> m_onShort;
    bool m_quiet = false;
};

} // namespace rv::cli

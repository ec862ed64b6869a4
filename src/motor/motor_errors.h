#pragma once

#include "common/localizations.h"

#include <QString>

namespace rv {

class MotorUi;

// Error codes the motor model reports besides the motor's own MCP codes (0 to 14).
namespace motor_error {
inline constexpr int Timeout = 0; // a time-out is reported as "no error" plus an explanation
inline constexpr int NotConnected = 15;
// A target that is not finite or does not fit the link's number type; the command is not sent.
inline constexpr int InvalidTarget = 16;
} // namespace motor_error

// The text of an error code as a localisation key: the motor's MCP codes 0 to 14 and the model's
// own 15 ("not connected") and 16 (target refused); every other value is an unknown error.
QString motorErrorKey(int code);

// Turns an error code into a warning toast and a warning line in the debug log:
// toast  = localised text + "(" + detail + ")" when there is a detail;
// log    = the toast text + "(error code: " + code + ")".
class MotorErrorReporter
{
public:
    MotorErrorReporter(UiContext uiContext, MotorUi &ui) : m_uiContext(uiContext), m_ui(&ui) {}

    void report(int code, const QString &detail = QString()) const;

private:
    UiContext m_uiContext;
    MotorUi *m_ui;
};

} // namespace rv

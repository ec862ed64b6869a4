#pragma once

#include "cli/cli_session.h"
#include "cli/console_motor_ui.h"
#include "common/platform_services.h"

#include <functional>
#include <memory>

namespace rv {
class Motor;
}

namespace rv::cli {

// A Motor for one command: the user's preferences, a console for its toasts, and waits with the
// session's time-out. The command-line tool is the outermost program here, so it drives the
// event loop itself between steps.
class MotorSession
{
public:
    // The longest wait at the end for USB writes still queued.
    static constexpr double kUsbFlushSeconds = 3.0;

    explicit MotorSession(CliSession &session);
    // Over USB, waits for the writes still queued for the device before letting go of it.
    ~MotorSession();

    Motor &motor() { return *m_motor; }
    ConsoleMotorUi &ui() { return m_ui; }
    CliSession &cli() { return m_session; }

    // Runs the event loop until `done()` holds (true), the time runs out or the user interrupts
    // (false). `seconds` < 0 means the session's --timeout.
    bool waitFor(const std::function<bool()> &done, double seconds = -1);
    // Runs the event loop for this long (or until interrupted; then false).
    bool stayFor(double seconds);
    bool interrupted() const { return m_interrupted; }

    // The link handshake; on failure prints the reason and returns kExitNoLink.
    int waitForLink();
    // The parameters read after the link came up (the model is then ready for commands).
    int waitForParameters();

private:
    CliSession &m_session;
    ConsoleMotorUi m_ui;
    ConsolePlatformServices m_platform;
    std::unique_ptr<Motor> m_motor;
    bool m_parametersRead = false;
    bool m_interrupted = false;
};

} // namespace rv::cli

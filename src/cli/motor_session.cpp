#include "cli/motor_session.h"

#include "common/clock.h"
#include "motor/motor.h"
#include "protocol/motor_control_protocol.h"
#include "protocol/usb_session.h"
#include "transport/usb_worker.h"
#include "transport/serial_port_driver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace rv::cli {

MotorSession::MotorSession(CliSession &session) : m_session(session)
{
    MotorEnvironment environment{session.uiContext(), session.prefs(), Clock::system(), m_platform, &m_ui};
    m_motor = std::make_unique<Motor>(environment, createSystemSerialPortDriver());
    m_motor->setCallbacks({}, [this] { m_parametersRead = true; }, {}, {});
}

MotorSession::~MotorSession()
{
    // Over USB some commands are answered before their writes reach the device (a target is
    // acknowledged at once and written behind). Leaving now would drop those writes with the USB
    // thread's queue, so wait (briefly) until everything posted so far has run.
    if (!m_motor || !m_motor->mcp().usbMode() || m_interrupted)
        return;
    auto done = std::make_shared<bool>(false);
    m_motor->mcp().usbSession().worker().post(
        [done](UsbTransport &) { return UsbWorker::Completion([done] { *done = true; }); });
    waitFor([&] { return *done; }, kUsbFlushSeconds);
}

bool MotorSession::waitFor(const std::function<bool()> &done, double seconds)
{
    if (seconds < 0)
        seconds = m_session.options().timeoutSeconds;
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000.0));
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(10);
    if (!done())
        loop.exec(); // a Ctrl-C quits every running loop
    if (done())
        return true;
    if (!deadline.hasExpired())
        m_interrupted = true;
    return false;
}

bool MotorSession::stayFor(double seconds)
{
    waitFor([] { return false; }, seconds);
    return !m_interrupted;
}

int MotorSession::waitForLink()
{
    if (waitFor([this] { return m_motor->isConnected(); }))
        return kExitOk;
    if (!m_interrupted) {
        CliSession::printError(QStringLiteral("no link within %1 s").arg(m_session.options().timeoutSeconds));
        CliSession::printUsbAccessProblems();
    }
    return kExitNoLink;
}

int MotorSession::waitForParameters()
{
    if (const int rc = waitForLink(); rc != kExitOk)
        return rc;
    if (waitFor([this] { return m_parametersRead; })) {
        // Over serial and the bridge the identification strings are asked for with the parameters
        // and arrive just after them; a snapshot taken now records which motor it is. A motor that
        // does not answer them delays a command by a moment, never fails it.
        if (!m_motor->mcp().usbMode())
            waitFor([this] { return m_motor->identificationReadOnThisLink(); }, 3.0);
        return kExitOk;
    }
    if (!m_interrupted)
        CliSession::printError(QStringLiteral("the motor did not give its parameters within %1 s")
                                   .arg(m_session.options().timeoutSeconds));
    return m_motor->isConnected() ? kExitMotorError : kExitNoLink;
}

} // namespace rv::cli

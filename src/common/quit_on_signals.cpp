/*
 * Routes SIGINT and SIGTERM on Unix into the Qt event loop. The handler writes the signal number
 * as one byte into a socket pair, and a notifier on the other end reads it on the loop's thread,
 * then calls the given handler or quits.
 */
#include "common/quit_on_signals.h"

#include <QCoreApplication>

#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace rv {

#ifdef Q_OS_UNIX

namespace {

int g_pipe[2] = {-1, -1};

void writeSignalByte(int signal)
{
    const char byte = static_cast<char>(signal);
    // Only write() is used here, since a signal handler may call it; a failed write loses that
    // signal.
    [[maybe_unused]] const auto written = ::write(g_pipe[0], &byte, 1);
}

} // namespace

QuitOnSignals::QuitOnSignals(Handler onSignal) : m_onSignal(std::move(onSignal))
{
    // If the pair cannot be made, nothing is installed and installed() reports false.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[1], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_pipe[1], &byte, 1);
        if (m_onSignal)
            m_onSignal(static_cast<unsigned char>(byte));
        else
            QCoreApplication::quit();
    });
    struct sigaction action{};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

QuitOnSignals::~QuitOnSignals()
{
    // The default actions come back first, so a late signal cannot write to the closed
    // descriptors.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    m_notifier.reset();
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

#else
// Elsewhere Ctrl-C ends the console program at once; nothing is installed.
QuitOnSignals::QuitOnSignals(Handler onSignal) : m_onSignal(std::move(onSignal)) {}
QuitOnSignals::~QuitOnSignals() = default;
#endif

} // namespace rv

#pragma once

#include <QSocketNotifier>

#include <memory>

namespace rv::sim {

// Turns SIGINT and SIGTERM into a normal return from the event loop, so destructors run and
// the pseudo-terminal link is removed. The handler only writes a byte to a socket pair; the
// loop does the rest.
class QuitOnSignals
{
public:
    QuitOnSignals();
    ~QuitOnSignals();
    QuitOnSignals(const QuitOnSignals &) = delete;
    QuitOnSignals &operator=(const QuitOnSignals &) = delete;

    bool installed() const { return m_notifier != nullptr; }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace rv::sim

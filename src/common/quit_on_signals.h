#pragma once

#include <QSocketNotifier>

#include <memory>

namespace rv {

// Turns SIGINT and SIGTERM into a normal return from the event loop, so destructors run and
// the program cleans up (files closed, the pseudo-terminal link removed). The handler only writes a byte to a socket pair; the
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

} // namespace rv

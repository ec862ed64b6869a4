#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace rv {

// Turns SIGINT and SIGTERM into a normal return from the event loop, so destructors run and
// the program cleans up (files closed, the pseudo-terminal link removed). The handler only writes
// the signal's number to a socket pair; the loop does the rest: `onSignal` when given (the window
// closes itself the way a click on its close button does), else a plain quit.
class QuitOnSignals
{
public:
    using Handler = std::function<void(int signal)>;

    explicit QuitOnSignals(Handler onSignal = {});
    ~QuitOnSignals();
    QuitOnSignals(const QuitOnSignals &) = delete;
    QuitOnSignals &operator=(const QuitOnSignals &) = delete;

    bool installed() const { return m_notifier != nullptr; }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    Handler m_onSignal;
};

} // namespace rv

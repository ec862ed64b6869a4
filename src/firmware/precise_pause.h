#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace rv {

// Runs a step once a pause has passed since a given moment (the arrival of the answer it
// follows): never early, and late only by the time the event loop takes to wake up.
//
// Qt's timers count whole milliseconds from the moment they are started, so alone they would
// overshoot a 5 ms pause by up to a millisecond. On Linux the bulk of the wait is a kernel timer
// set to the exact moment kSpin before the deadline, watched by the event loop; elsewhere a
// Qt timer of whole milliseconds ends kSpin to kSpin + 1 ms before it. The rest is spun out on
// the event loop's thread against the steady clock (typically kSpin, on Linux).
class PrecisePause : public QObject
{
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    // How long before the deadline the coarse wait hands over to the spin.
    static constexpr std::chrono::microseconds kSpin{150};

    explicit PrecisePause(QObject *parent = nullptr);
    ~PrecisePause() override;

    // `step` runs on a later turn of the event loop (never inside this call), at `from` + `pause`
    // or, when that has passed already, as soon as it can. Starting again replaces a pending step.
    void start(Clock::time_point from, std::chrono::microseconds pause, std::function<void()> step);
    void cancel();
    bool pending() const { return static_cast<bool>(m_step); }

    // A pause of its own under `owner` for one step; it goes with the owner, or after the step.
    static void after(QObject *owner, Clock::time_point from, std::chrono::microseconds pause,
                      std::function<void()> step);

private:
    void arm(Clock::time_point wakeAt);
    void finish();

    Clock::time_point m_deadline{};
    std::function<void()> m_step;
    int m_timerFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_timer;
};

} // namespace rv

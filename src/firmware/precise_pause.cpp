#include "firmware/precise_pause.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>
#endif

namespace rv {

PrecisePause::PrecisePause(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_LINUX
    // steady_clock is CLOCK_MONOTONIC here, so its time points are the kernel timer's.
    m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFd >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_timerFd, QSocketNotifier::Read);
        m_notifier->setEnabled(false);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            [[maybe_unused]] const auto n = ::read(m_timerFd, &expirations, sizeof expirations);
            m_notifier->setEnabled(false);
            finish();
        });
        return;
    }
#endif
    m_timer = std::make_unique<QTimer>();
    m_timer->setSingleShot(true);
    // Never early: a coarse timer may fire up to 5 % before its time.
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, this, [this] { finish(); });
}

PrecisePause::~PrecisePause()
{
    m_notifier.reset();
#ifdef Q_OS_LINUX
    if (m_timerFd >= 0)
        ::close(m_timerFd);
#endif
}

void PrecisePause::start(Clock::time_point from, std::chrono::microseconds pause, std::function<void()> step)
{
    cancel();
    m_deadline = from + pause;
    m_step = std::move(step);
    arm(m_deadline - kSpin);
}

void PrecisePause::arm(Clock::time_point wakeAt)
{
#ifdef Q_OS_LINUX
    if (m_notifier) {
        // An absolute time already past fires at once: still on a later turn of the loop.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wakeAt.time_since_epoch()).count();
        itimerspec wake{};
        wake.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
        wake.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
        if (wake.it_value.tv_sec == 0 && wake.it_value.tv_nsec == 0)
            wake.it_value.tv_nsec = 1; // all zero would disarm it
        ::timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &wake, nullptr);
        m_notifier->setEnabled(true);
        return;
    }
#endif
    // Whole milliseconds that end no later than `wakeAt`.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - Clock::now());
    m_timer->start(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

void PrecisePause::cancel()
{
    m_step = nullptr;
    if (m_notifier) {
        m_notifier->setEnabled(false);
#ifdef Q_OS_LINUX
        itimerspec off{};
        ::timerfd_settime(m_timerFd, 0, &off, nullptr);
#endif
    }
    if (m_timer)
        m_timer->stop();
}

void PrecisePause::finish()
{
    if (!m_step)
        return;
    while (Clock::now() < m_deadline) {
        // spin: the last stretch is shorter than any sleep the scheduler would keep to
    }
    std::function<void()> step = std::move(m_step);
    m_step = nullptr;
    step();
}

void PrecisePause::after(QObject *owner, Clock::time_point from, std::chrono::microseconds pause,
                         std::function<void()> step)
{
    auto *own = new PrecisePause(owner);
    own->start(from, pause, [own, step = std::move(step)] {
        own->deleteLater();
        step();
    });
}

} // namespace rv

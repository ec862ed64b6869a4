#pragma once

#include "link_faults.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>

namespace rv::sim {

// The last step before the wire, shared by every link: applies the link faults (silence,
// corruption, delay), keeps packets in order and traces what actually leaves. It also owns the
// sim's clock, so silence windows and board time agree.
class PacketEgress
{
public:
    using Deliver = std::function<void(const QByteArray &)>;

    PacketEgress(const LinkFaults &faults, quint64 seed, bool trace);

    std::int64_t nowMs() const { return m_clock.elapsed(); }
    bool silentNow() const { return silentAt(m_faults, nowMs()); }
    bool tracing() const { return m_trace; }

    // Queues `packet` for `deliver`; with no delay configured it leaves at once.
    void send(const QString &link, const QByteArray &packet, Deliver deliver);

private:
    struct Pending
    {
        std::int64_t dueMs;
        QString link;
        QByteArray packet;
        Deliver deliver;
    };

    void releaseDue();
    void depart(const Pending &pending);

    LinkFaults m_faults;
    bool m_trace;
    QRandomGenerator m_random;
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::deque<Pending> m_queue;
};

} // namespace rv::sim

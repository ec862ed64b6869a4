/*
 * Sends outgoing packets along one shared path that can hold them back by a fixed delay, drop them
 * during silence windows or corrupt one byte, and traces what leaves. send either departs a packet
 * at once or queues it. A single-shot timer drives releaseDue, which passes each due packet to
 * depart in queue order.
 */
#include "packet_egress.h"

#include "trace.h"

#include <algorithm>

namespace rv::sim {

namespace {
// All 64 seed bits count, so two different --seed values never collapse into one sequence.
QRandomGenerator seeded(quint64 seed)
{
    const quint32 words[2] = {static_cast<quint32>(seed), static_cast<quint32>(seed >> 32)};
    return QRandomGenerator(words, 2);
}
} // namespace

PacketEgress::PacketEgress(const LinkFaults &faults, quint64 seed, bool trace)
    : m_faults(faults), m_trace(trace), m_random(seeded(seed))
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { releaseDue(); });
}

void PacketEgress::send(const QString &link, const QByteArray &packet, Deliver deliver)
{
    Pending pending{nowMs() + m_faults.delayMs, link, packet, std::move(deliver)};
    // Even with no delay, a packet waits behind queued ones; otherwise it would overtake them.
    if (m_faults.delayMs <= 0 && m_queue.empty()) {
        depart(pending);
        return;
    }
    // One queue and one timer keep late answers in the order they were produced.
    m_queue.push_back(std::move(pending));
    if (!m_timer.isActive())
        m_timer.start(static_cast<int>(std::max<std::int64_t>(0, m_queue.front().dueMs - nowMs())));
}

void PacketEgress::releaseDue()
{
    while (!m_queue.empty() && m_queue.front().dueMs <= nowMs()) {
        const Pending pending = std::move(m_queue.front());
        m_queue.pop_front();
        depart(pending);
    }
    // Every packet gets the same delay, so the queue is sorted by due time, and the front always
    // decides the next wake-up.
    if (!m_queue.empty())
        m_timer.start(static_cast<int>(std::max<std::int64_t>(0, m_queue.front().dueMs - nowMs())));
}

void PacketEgress::depart(const Pending &pending)
{
    // Silence and corruption are decided when the packet leaves, not when it was sent.
    if (silentNow()) {
        if (m_trace)
            traceLine(pending.link, QStringLiteral("out dropped (silent)"), pending.packet);
        return;
    }
    QByteArray wire = pending.packet;
    const bool corrupt = m_faults.corruptRate > 0 && m_random.generateDouble() < m_faults.corruptRate;
    if (corrupt)
        wire = corruptOneByte(wire, m_random);
    if (m_trace)
        traceLine(pending.link, corrupt ? QStringLiteral("out corrupted") : QStringLiteral("out"), wire);
    pending.deliver(wire);
}

} // namespace rv::sim

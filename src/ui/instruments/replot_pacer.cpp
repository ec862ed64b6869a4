#include "ui/instruments/replot_pacer.h"

#include <qcustomplot.h>

#include <QCoreApplication>

#include <utility>

namespace rv {

ReplotPacer &ReplotPacer::shared()
{
    // Owned by the application, so that its timer goes before the event loop does.
    static QPointer<ReplotPacer> pacer;
    if (!pacer)
        pacer = new ReplotPacer(QCoreApplication::instance());
    return *pacer;
}

ReplotPacer::ReplotPacer(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ReplotPacer::tick);
}

void ReplotPacer::book(QCustomPlot *plot, std::function<bool()> prepare)
{
    if (isBooked(plot))
        return;
    m_booked.append({plot, std::move(prepare)});
    if (!m_timer.isActive())
        m_timer.start();
}

bool ReplotPacer::isBooked(const QCustomPlot *plot) const
{
    for (const Booking &b : m_booked)
        if (b.plot.data() == plot)
            return true;
    return false;
}

void ReplotPacer::tick()
{
    if (m_booked.isEmpty()) {
        m_timer.stop(); // a tick with nothing to show: the charts are still
        return;
    }
    const QList<Booking> booked = std::exchange(m_booked, {});
    for (const Booking &b : booked)
        if (b.plot && (!b.prepare || b.prepare()) && b.plot)
            b.plot->replot();
}

} // namespace rv

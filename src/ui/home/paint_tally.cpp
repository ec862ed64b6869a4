/*
 * Counts paint events through an event filter that always returns false, so it never takes an
 * event away from its receiver. watch registers a target with a zero count and installs the filter
 * on it. Once the application itself is watched, every paint goes to the application's count and
 * to a "Class/objectName" key. Otherwise a paint counts only for its watched receiver. busiest
 * ranks those keys.
 */
#include "ui/home/paint_tally.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace rv {

PaintTally::~PaintTally()
{
    // QPointer turns into null for a target that was destroyed meanwhile, so only live targets
    // lose the filter.
    for (const QPointer<QObject> &target : m_watched)
        if (target)
            target->removeEventFilter(this);
}

void PaintTally::watch(QObject *target)
{
    // A repeated watch neither installs a second filter nor resets the count.
    if (!target || m_paints.contains(target))
        return;
    if (target == QCoreApplication::instance())
        m_application = target;
    m_paints.insert(target, 0);
    m_watched.append(target);
    target->installEventFilter(this);
}

bool PaintTally::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint)
        return false;
    if (m_application) {
        ++m_paints[m_application];
        QString name = QString::fromLatin1(watched->metaObject()->className());
        if (!watched->objectName().isEmpty())
            name += QLatin1Char('/') + watched->objectName();
        ++m_byWidget[name];
    }
    else if (auto it = m_paints.find(watched); it != m_paints.end())
        ++*it;
    return false;
}

QList<QPair<QString, long>> PaintTally::busiest(int count) const
{
    QList<QPair<QString, long>> all;
    for (auto it = m_byWidget.cbegin(); it != m_byWidget.cend(); ++it)
        all.append({it.key(), it.value()});
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
        // Ties are ordered by name, so {"A": 5, "B": 9, "C": 5} ranks as B, A, C.
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    // A count above the number of keys returns all of them.
    return all.mid(0, count);
}

} // namespace rv

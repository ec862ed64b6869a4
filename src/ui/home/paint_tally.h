#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

namespace rv {

// Counts the paint events of chosen widgets, or of every widget when it watches the application
// (a filter on the application sees each widget's events too, so one tally does one or the
// other). It only looks: no event is taken away from its receiver.
class PaintTally : public QObject
{
    Q_OBJECT

public:
    explicit PaintTally(QObject *parent = nullptr) : QObject(parent) {}
    ~PaintTally() override;

    // Starts counting the paints `target` receives (a widget, or qApp for every widget).
    void watch(QObject *target);
    // Paints counted for `target` since it was watched (0 for one never watched).
    long paints(const QObject *target) const { return m_paints.value(target); }
    // Watching the application: the widgets that painted most, most first, with their counts.
    QList<QPair<QString, long>> busiest(int count) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<QObject>> m_watched;
    QHash<const QObject *, long> m_paints;
    QObject *m_application = nullptr;
    QHash<QString, long> m_byWidget; // "Class/objectName" of the receivers, watching the application
};

} // namespace rv

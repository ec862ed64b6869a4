#include "ui/shell/wheel_focus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace rv {

namespace {

// One filter for every guarded control in the application.
class WheelFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto *control = qobject_cast<QWidget *>(watched);
        if (!control || control->hasFocus())
            return false;
        // Unhandled and not accepted: the application passes the wheel on to the parents, so the
        // scroll area around the control scrolls.
        event->ignore();
        return true;
    }
};

WheelFilter *sharedFilter()
{
    static QPointer<WheelFilter> filter;
    if (!filter)
        filter = new WheelFilter(QCoreApplication::instance());
    return filter;
}

} // namespace

void wheelOnlyWhenFocused(QWidget *control)
{
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(sharedFilter());
}

} // namespace rv

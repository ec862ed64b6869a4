/*
 * Turns a running gauge's dial into an input. Mouse events go to a GaugeTouch, whose gesture
 * callbacks map the pointer to a value through the subclass's valueAt(). That value is reported as
 * committed or dragged, which sets the reference and calls the target callback. The centre button
 * forwards clicks to the start/stop callback only while hasButton holds. One dialog at a time is
 * tracked through a QPointer, and stopping the motor cancels the gesture and rejects a dialog
 * flagged as needing it running.
 */
#include "ui/instruments/interactive_gauge.h"

#include "ui/instruments/gauge_button.h"
#include "ui/instruments/gauge_dialogs.h"
#include "ui/instruments/gauge_touch.h"

#include <QDialog>
#include <QMouseEvent>

namespace rv {

InteractiveGauge::InteractiveGauge(const UiContext &ui, GaugeQuantity quantity, bool running, double maxValue,
                                   double gaugeSize, double measured, double reference, bool hasButton,
                                   gauge::GaugeIcon icon, std::function<void()> onStartStop,
                                   std::function<void(double)> onTarget, QWidget *parent)
    : GaugeWidget(quantity, false, running, maxValue, gaugeSize, measured, reference, parent), m_ui(ui),
      m_hasButton(hasButton), m_onStartStop(std::move(onStartStop)), m_onTarget(std::move(onTarget))
{
    // The button is created even without start/stop, so setHasButton can switch modes in place.
    m_button = new GaugeCentreButton(ui, icon, this);
    m_button->setStartStop(hasButton);
    m_button->setRunning(running);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        // m_hasButton is read at click time because setHasButton may change it after this
        // connection is made.
        if (m_hasButton && m_onStartStop)
            m_onStartStop();
    });

    GaugeTouch::Handlers handlers;
    // The dial size is captured at the first press and kept until layoutChanged() clears it.
    handlers.tapDown = [this](QPointF) { captureTapSize(); };
    handlers.tapUp = [this](QPointF at) { act(at, true); };
    // A long press first commits like a tap, so the target jumps to the finger before following
    // the drag.
    handlers.longPressStart = [this](QPointF at) {
        captureTapSize();
        act(at, true);
    };
    handlers.longPressMove = [this](QPointF at) { act(at, false); };
    handlers.longPressEnd = [this](QPointF at) {
        act(at, false);
        // The final position is sent before the drag-ended callback.
        dragEnded(true);
    };
    handlers.dragWithoutHold = [this](QPointF) { dragEnded(false); };
    handlers.secondaryTapUp = [this](QPointF) { secondaryTap(); };
    m_touch = new GaugeTouch(std::move(handlers), this);
    // The base constructor could reach only GaugeWidget's empty version, so the centre button is
    // placed here.
    layoutChanged();
}

InteractiveGauge::~InteractiveGauge() = default;

QDialog *InteractiveGauge::openDialog() const
{
    // A closed dialog is hidden at once and deleted a little later.
    return m_dialog && m_dialog->isVisible() ? m_dialog.data() : nullptr;
}

void InteractiveGauge::setRunning(bool running)
{
    // Without this check, a repeated false would cancel a gesture in progress.
    if (running == this->running())
        return;
    GaugeWidget::setRunning(running);
    m_button->setRunning(running);
    if (!running) {
        // A target typed for a motor that has just stopped must not start it moving again later.
        m_touch->cancel();
        // Only openValueDialog sets m_dialogNeedsRunning, so other dialogs stay open.
        if (openDialog() && m_dialogNeedsRunning)
            m_dialog->reject();
    }
}

void InteractiveGauge::setHasButton(bool hasButton)
{
    if (quantity() == GaugeQuantity::Position || m_hasButton == hasButton)
        return;
    m_hasButton = hasButton;
    m_button->setStartStop(hasButton);
    if (!hasButton && openDialog() && m_dialogNeedsRunning)
        m_dialog->reject();
    // The face depends on hasButton, so the scale and mask are redone.
    invalidateScale();
}

gauge::FaceInput InteractiveGauge::faceInput() const
{
    gauge::FaceInput in = GaugeWidget::faceInput();
    in.hasButton = m_hasButton;
    return in;
}

void InteractiveGauge::committed(double value)
{
    setReferenceValue(value);
    notifyTarget(value);
}

void InteractiveGauge::dragged(double value)
{
    committed(value);
}

void InteractiveGauge::secondaryTap()
{
}

void InteractiveGauge::notifyTarget(double value)
{
    if (m_onTarget)
        m_onTarget(value);
}

void InteractiveGauge::openValueDialog(const QString &titleKey, std::function<void(double)> onValue)
{
    if (raiseOpenDialog())
        return;
    showDialog(new GaugeValueDialog(m_ui, titleKey, std::move(onValue), this));
    // Set after showDialog, which clears the flag for every dialog.
    m_dialogNeedsRunning = true;
}

void InteractiveGauge::showDialog(QDialog *dialog)
{
    m_dialog = dialog;
    m_dialogNeedsRunning = false;
    dialog->open();
}

bool InteractiveGauge::raiseOpenDialog()
{
    if (!openDialog())
        return false;
    m_dialog->raise();
    m_dialog->activateWindow();
    return true;
}

void InteractiveGauge::layoutChanged()
{
    // The size may change in place; the first touch after it measures the dial again.
    m_tapSize = QSizeF();
    if (m_button)
        m_button->setGeometry(faceGeometry().buttonRect.toAlignedRect());
}

void InteractiveGauge::dragEnded(bool held)
{
    // A drag that ends after the motor stopped is not reported.
    if (running() && m_onDragEnded)
        m_onDragEnded(held);
}

void InteractiveGauge::captureTapSize()
{
    if (m_tapSize.isEmpty())
        m_tapSize = faceGeometry().dialRect.size();
}

void InteractiveGauge::act(QPointF widgetPos, bool commit)
{
    if (!running())
        return;
    captureTapSize();
    // valueAt takes a point relative to the dial square: a press at (130,140) with dialRect at
    // (30,40) asks for (100,100). An empty result, as at the exact centre, sends nothing.
    const std::optional<double> value = valueAt(widgetPos - faceGeometry().dialRect.topLeft());
    if (!value)
        return;
    if (commit)
        committed(*value);
    else
        dragged(*value);
}

bool InteractiveGauge::event(QEvent *event)
{
    // The press this dial holds is gone (a drawer's swipe took the drag over, or the grab moved
    // elsewhere): its long press must not fire later, and the next press must start afresh.
    if (event->type() == QEvent::UngrabMouse)
        m_touch->cancel();
    return GaugeWidget::event(event);
}

void InteractiveGauge::hideEvent(QHideEvent *event)
{
    // A dial out of sight gets no release; a running long press would send targets blindly.
    m_touch->cancel();
    GaugeWidget::hideEvent(event);
}

void InteractiveGauge::mousePressEvent(QMouseEvent *event)
{
    m_touch->press(event->button(), event->position());
    // Accepting the press keeps the moves and release coming to this widget.
    event->accept();
}

void InteractiveGauge::mouseMoveEvent(QMouseEvent *event)
{
    m_touch->move(event->position());
    event->accept();
}

void InteractiveGauge::mouseReleaseEvent(QMouseEvent *event)
{
    m_touch->release(event->button(), event->position());
    event->accept();
}

} // namespace rv

#pragma once

#include "common/localizations.h"
#include "ui/instruments/gauge_painter.h"
#include "ui/instruments/gauge_widget.h"

#include <QPointer>

#include <functional>
#include <optional>

class QDialog;

namespace rv {

class GaugeCentreButton;
class GaugeTouch;

// A large gauge: the dial is also the motor's main control. While the motor runs, a tap sets
// the target where the finger lands, a long press drags it, and a right click opens a dialog to
// type it; the centre button starts and stops the motor.
class InteractiveGauge : public GaugeWidget
{
    Q_OBJECT

public:
    ~InteractiveGauge() override;

    bool hasButton() const { return m_hasButton; }
    // The dial's size as captured at the first touch; empty before.
    QSizeF tapSize() const { return m_tapSize; }
    GaugeCentreButton *centreButton() const { return m_button; }
    // The value dialog or MIT dialog on screen, if any.
    QDialog *openDialog() const;
    // The dial's gesture recogniser (tests drive its long-press timer through it).
    GaugeTouch *touch() const { return m_touch; }

    void setOnStartStop(std::function<void()> onStartStop) { m_onStartStop = std::move(onStartStop); }
    void setOnTarget(std::function<void(double)> onTarget) { m_onTarget = std::move(onTarget); }
    // Told when a drag across the running dial ends: held is true for a press-and-hold drag,
    // false for a drag that began without the hold (and so moved nothing).
    void setOnDragEnded(std::function<void(bool held)> onDragEnded) { m_onDragEnded = std::move(onDragEnded); }

    void setRunning(bool running) override;
    // The same gauge as the main control or as an inert display (the MIT layout's speed and
    // torque gauges); the position gauge always keeps its button.
    void setHasButton(bool hasButton);
    gauge::FaceInput faceInput() const override;

protected:
    InteractiveGauge(const UiContext &ui, GaugeQuantity quantity, bool running, double maxValue, double gaugeSize,
                     double measured, double reference, bool hasButton, gauge::GaugeIcon icon,
                     std::function<void()> onStartStop, std::function<void(double)> onTarget, QWidget *parent);

    const UiContext &ui() const { return m_ui; }

    // The value under a point of the dial's square; nothing at its exact centre.
    virtual std::optional<double> valueAt(QPointF dialOffset) const = 0;
    // A tap or the start of a long press chose `value`.
    virtual void committed(double value);
    // A long press moved to, or ended at, `value`.
    virtual void dragged(double value);
    // A right click on the dial.
    virtual void secondaryTap();

    void notifyTarget(double value);
    // Opens the typed-target dialog (one at a time; a second request raises the first).
    void openValueDialog(const QString &titleKey, std::function<void(double)> onValue);
    // Shows a dialog the gauge owns (deleted on close).
    void showDialog(QDialog *dialog);
    // Brings the gauge's dialog to the front; false when none is open.
    bool raiseOpenDialog();

    void layoutChanged() override;
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void captureTapSize();
    void dragEnded(bool held);
    void act(QPointF widgetPos, bool commit);

    UiContext m_ui;
    bool m_hasButton;
    QSizeF m_tapSize;
    std::function<void()> m_onStartStop;
    std::function<void(double)> m_onTarget;
    std::function<void(bool)> m_onDragEnded;
    GaugeCentreButton *m_button = nullptr;
    GaugeTouch *m_touch = nullptr;
    QPointer<QDialog> m_dialog;
    bool m_dialogNeedsRunning = false;
};

} // namespace rv

#pragma once

#include "ui/instruments/gauge_geometry.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace rv {

// What every gauge shares: its values, its size, and a paint that draws the computed geometry.
// The scale (discs, circle, markers, labels) changes only with size, range and running, so it
// is kept in a pixmap; a value push then costs an arc, two needles and two texts. Pushes never
// paint: they ask for a coalesced update(), at most one per display frame, so the data log's
// thousands of values a second cost sixty paints.
//
// The widget is masked to its round face (the outer circle, the discs and the value texts): the
// square box around a dial is mostly empty, and the displays placed in its corners repaint on
// their own without dragging the whole gauge along, nor does the gauge drag them. A press in
// an empty corner reaches whatever lies under it, not the dial.
class GaugeWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFrameMs = 16;
    static constexpr int kMiniFrameMs = 33;

    GaugeQuantity quantity() const { return m_quantity; }
    bool isMini() const { return m_mini; }
    bool running() const { return m_running; }
    double reference() const { return m_reference; }
    double measured() const { return m_measured; }
    double maxValue() const { return m_maxValue; }
    double gaugeSize() const { return m_gaugeSize; }
    double percentUnit() const { return gauge::valuePerTurn(m_quantity, m_maxValue); }
    QColor gaugeColour() const { return gauge::gaugeColour(m_quantity, m_running); }

    // In-place changes for the page's rebuilds: the gauge stays, with its dialog and touch state.
    virtual void setRunning(bool running);
    void setMaxValue(double maxValue);
    void setGaugeSize(double gaugeSize);

    gauge::DialInput dialInput() const;
    gauge::DialGeometry dialGeometry() const { return gauge::dialGeometry(dialInput()); }
    virtual gauge::FaceInput faceInput() const;
    gauge::FaceGeometry faceGeometry() const { return gauge::faceGeometry(faceInput()); }

    QSize sizeHint() const override;
    // What the gauge paints, in widget coordinates: its mask.
    QRegion faceRegion() const;

protected:
    GaugeWidget(GaugeQuantity quantity, bool mini, bool running, double maxValue, double gaugeSize, double measured,
                double reference, QWidget *parent);

    // Set a value and schedule a repaint when it changed.
    void setMeasuredValue(double value);
    void setReferenceValue(double value);
    // A value changed: paint it with the next frame.
    void scheduleRepaint();
    // What the current values would put on screen, at device pixels.
    gauge::ValueLook valueLook() const;
    // The scale must be drawn again (size, range, running or the face's layout changed).
    void invalidateScale();
    // Called after the size changed; the large gauges lay out their centre button here.
    virtual void layoutChanged() {}

    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applySize();
    void updateFaceMask();
    const QPixmap &scaleLayer(const gauge::FaceGeometry &face);
    void repaintIfLookChanged();

    GaugeQuantity m_quantity;
    bool m_mini;
    bool m_running;
    double m_maxValue;
    double m_gaugeSize;
    double m_measured;
    double m_reference;
    QPixmap m_scale;
    bool m_scaleValid = false;
    QElapsedTimer m_sinceLastPaint;
    QTimer m_frame;
    std::optional<gauge::ValueLook> m_paintedLook; // what the last paint showed
};

} // namespace rv

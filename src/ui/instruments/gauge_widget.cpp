/*
 * Holds a gauge's inputs, turns them into face and dial geometry, and paints that geometry in two
 * layers. The scale is a cached pixmap, rebuilt only after invalidateScale() or a change of device
 * pixel ratio. The arc, needles and texts are drawn fresh on each paint. Value setters compare the
 * new look against the last painted one and throttle repaints to one per frame interval through a
 * single-shot timer. Size changes refit the widget and its mask, which follows the round face.
 */
#include "ui/instruments/gauge_widget.h"

#include "ui/instruments/gauge_painter.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace rv {

namespace {

// Same value, including the same NaN: no repaint needed.
bool same(double a, double b)
{
    // Plain == treats NaN as unequal to itself, so every NaN push would look like a change.
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

GaugeWidget::GaugeWidget(GaugeQuantity quantity, bool mini, bool running, double maxValue, double gaugeSize,
                         double measured, double reference, QWidget *parent)
    : QWidget(parent), m_quantity(quantity), m_mini(mini), m_running(running), m_maxValue(maxValue),
      m_gaugeSize(gaugeSize), m_measured(measured), m_reference(reference)
{
    m_frame.setSingleShot(true);
    connect(&m_frame, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // Inside this constructor the virtual layoutChanged() reaches only the base version, so
    // subclasses must lay out again in their own constructors.
    applySize();
}

void GaugeWidget::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    invalidateScale();
}

void GaugeWidget::setMaxValue(double maxValue)
{
    if (same(m_maxValue, maxValue))
        return;
    m_maxValue = maxValue;
    invalidateScale();
}

void GaugeWidget::setGaugeSize(double gaugeSize)
{
    if (same(m_gaugeSize, gaugeSize))
        return;
    m_gaugeSize = gaugeSize;
    applySize();
    invalidateScale();
}

gauge::DialInput GaugeWidget::dialInput() const
{
    gauge::DialInput in;
    in.quantity = m_quantity;
    in.mini = m_mini;
    in.running = m_running;
    in.maxValue = m_maxValue;
    in.reference = m_reference;
    in.measured = m_measured;
    in.size = m_gaugeSize;
    return in;
}

gauge::FaceInput GaugeWidget::faceInput() const
{
    gauge::FaceInput in;
    in.quantity = m_quantity;
    in.mini = m_mini;
    in.running = m_running;
    in.reference = m_reference;
    in.measured = m_measured;
    in.gaugeSize = m_gaugeSize;
    return in;
}

QSize GaugeWidget::sizeHint() const
{
    return faceGeometry().size.toSize();
}

void GaugeWidget::setMeasuredValue(double value)
{
    if (same(m_measured, value))
        return;
    m_measured = value;
    repaintIfLookChanged();
}

void GaugeWidget::setReferenceValue(double value)
{
    if (same(m_reference, value))
        return;
    m_reference = value;
    repaintIfLookChanged();
}

gauge::ValueLook GaugeWidget::valueLook() const
{
    return gauge::valueLook(dialInput(), faceInput(), devicePixelRatioF());
}

// A value that leaves the picture as painted (the same texts, the needles on the same pixels)
// costs no repaint; a repaint already booked paints the newest values anyway.
void GaugeWidget::repaintIfLookChanged()
{
    // Before the first paint m_paintedLook is empty, so any change schedules a paint.
    if (m_paintedLook && *m_paintedLook == valueLook())
        return;
    scheduleRepaint();
}

void GaugeWidget::scheduleRepaint()
{
    if (m_frame.isActive())
        return;
    // The small gauges are read, not steered: thirty pictures a second are plenty for them.
    const qint64 frameMs = m_mini ? kMiniFrameMs : kFrameMs;
    // With no paint yet, a full frame counts as elapsed, so the first push paints at once. For
    // example, a mini gauge painted 10 ms ago waits 23 ms more, while a large gauge painted 20 ms
    // ago updates now.
    const qint64 since = m_sinceLastPaint.isValid() ? m_sinceLastPaint.elapsed() : frameMs;
    if (since >= frameMs)
        update();
    else
        m_frame.start(static_cast<int>(frameMs - since));
}

void GaugeWidget::invalidateScale()
{
    m_scaleValid = false;
    // The mask is built from the same inputs as the scale, so it is rebuilt with it.
    updateFaceMask();
    update();
}

void GaugeWidget::applySize()
{
    setFixedSize(faceGeometry().size.toSize());
    updateFaceMask();
    layoutChanged();
}

QRegion GaugeWidget::faceRegion() const
{
    const gauge::FaceGeometry face = faceGeometry();
    const gauge::DialGeometry dial = gauge::dialScale(dialInput());
    // The outer circle with its stroke, and a pixel more for the antialiased edge.
    const double reach = dial.circleRadius + dial.circleStroke / 2 + 1;
    // dial.centre is relative to the dial's square, hence the same offset by dialRect's corner
    // that the paint applies.
    const QPointF centre = face.dialRect.topLeft() + dial.centre;
    QRegion region(QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach).toAlignedRect(),
                   QRegion::Ellipse);
    for (const gauge::FaceDisc &disc : face.discs)
        region += QRegion(disc.rect.adjusted(-1, -1, 1, 1).toAlignedRect(), QRegion::Ellipse);
    for (const gauge::FaceText &text : face.texts)
        region += text.rect.toAlignedRect();
    return region;
}

void GaugeWidget::updateFaceMask()
{
    setMask(faceRegion());
}

void GaugeWidget::showEvent(QShowEvent *event)
{
    // Subclasses finish their faces (buttons, the MIT form) after this class is built.
    updateFaceMask();
    QWidget::showEvent(event);
}

void GaugeWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        invalidateScale();
    QWidget::changeEvent(event);
}

const QPixmap &GaugeWidget::scaleLayer(const gauge::FaceGeometry &face)
{
    const double ratio = devicePixelRatioF();
    // A move to a screen with another ratio rebuilds the layer even when the scale is still valid.
    if (m_scaleValid && m_scale.devicePixelRatio() == ratio)
        return m_scale;
    const QSize pixels = (face.size * ratio).toSize();
    // An empty face would give a null pixmap that cannot be painted on, so at least 1×1 is
    // allocated.
    m_scale = QPixmap(pixels.isEmpty() ? QSize(1, 1) : pixels);
    m_scale.setDevicePixelRatio(ratio);
    m_scale.fill(Qt::transparent);
    QPainter painter(&m_scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    gauge::paintDiscs(painter, face);
    painter.translate(face.dialRect.topLeft());
    gauge::paintDialScale(painter, gauge::dialScale(dialInput()), font());
    m_scaleValid = true;
    return m_scale;
}

void GaugeWidget::paintEvent(QPaintEvent *)
{
    // Throttling measures from the last real paint, not from when update() was asked.
    m_sinceLastPaint.restart();
    // Recorded here so that later pushes that change nothing visible can skip their repaint.
    m_paintedLook = valueLook();
    const gauge::FaceGeometry face = faceGeometry();
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), scaleLayer(face));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.save();
    painter.translate(face.dialRect.topLeft());
    gauge::DialGeometry values;
    // Only the value parts go into a fresh DialGeometry; the scale comes from the cached layer.
    gauge::addDialValues(dialInput(), values);
    gauge::paintDialValues(painter, values);
    // The texts are placed in widget coordinates, so the dial translation is undone first.
    painter.restore();
    gauge::paintTexts(painter, face, font());
}

} // namespace rv

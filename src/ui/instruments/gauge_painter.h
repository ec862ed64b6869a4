#pragma once

// Paints what gauge_geometry computed; decides nothing.

#include "ui/instruments/gauge_geometry.h"

#include <QFont>
#include <QPixmap>

class QPainter;

namespace rv::gauge {

// The widget's font at a pixel size and weight (fonts of the gauges are given in pixels).
QFont sizedFont(const QFont &base, double pixelSize, QFont::Weight weight = QFont::Normal);

// Background discs, back to front.
void paintDiscs(QPainter &painter, const FaceGeometry &face);
// Outer circle, markers and scale labels (painter origin at the dial's top-left corner).
void paintDialScale(QPainter &painter, const DialGeometry &dial, const QFont &base);
// Reference arc and needles (painter origin at the dial's top-left corner).
void paintDialValues(QPainter &painter, const DialGeometry &dial);
// Value texts under the centre.
void paintTexts(QPainter &painter, const FaceGeometry &face, const QFont &base);

// The glyphs of the gauges, drawn from our SVG sources at the size asked for, in one colour;
// drawn once per size, ratio and colour, then taken from the pixmap cache.
enum class GaugeIcon { PowerSwitch, Speed, ElectricalServices };
QPixmap iconPixmap(GaugeIcon icon, QSizeF logicalSize, const QColor &colour, double devicePixelRatio);

} // namespace rv::gauge

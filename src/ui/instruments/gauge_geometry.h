#pragma once

// What a gauge draws, computed from its state and size alone. The widgets only paint these
// lists, so every mark, label, arc indicator and needle can be checked without a screen.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QPoint>

#include <optional>

namespace rv {

// The three quantities a gauge shows. Speed and torque share the 288-degree dial with its gap at
// the bottom; position uses the full turn.
enum class GaugeQuantity { Speed, Torque, Position };

namespace gauge {

// Colours shared by the whole gauge family.
inline constexpr QRgb kSpeedColour = 0xFF2F91FF;
inline constexpr QRgb kTorqueColour = 0xFF2DEDBB;
inline constexpr QRgb kPositionColour = 0xFF34C6E1;
inline constexpr QRgb kStoppedColour = 0x4DFFFFFF;   // white at 30 %
inline constexpr QRgb kMeasuredNeedle = 0x8AFFFFFF;  // white at 54 %
inline constexpr QRgb kArcStart = 0xFFFFEB3B;        // yellow, at the low end of the scale
inline constexpr QRgb kArcEnd = 0xFFFF5252;          // red
inline constexpr QRgb kMiniOuterCircle = 0xFF3B3B4F;
inline constexpr QRgb kIdleDisc = 0xFF2F3341;
inline constexpr QRgb kGradientStart = 0xFF2F91FF;
inline constexpr QRgb kGradientEnd = 0xFF2DEDBB;

// The linear dials span -0.4 to +0.4 of a turn, so the scale end sits at 0.4 turn.
inline constexpr double kDialHalfSpan = 0.4;
// The arc is never drawn past two full turns: beyond that it looks the same, and a typed target
// of 1e9 must not make the painter loop for minutes.
inline constexpr double kArcTurnCap = 2.0;

QColor gaugeColour(GaugeQuantity quantity, bool running);

// Value per turn of the linear dials: the scale end (maxValue) sits at 0.4 turn.
double percentUnit(double maxValue);
// Value per turn of a gauge: maxValue x 2.5 for speed and torque, 360 degrees for position.
double valuePerTurn(GaugeQuantity quantity, double maxValue);

// The arc's colour at `turns`: yellow to red, extrapolated beyond the ends, each channel
// clamped to 0..255.
QColor arcColour(double turns);

// Texts under the dial: "12.3RPM", "1.25N.m", "90.0°" (units are never translated).
QString valueText(GaugeQuantity quantity, double value);
// The scale label at a major marker (no decimals for speed and position, one for torque).
QString scaleLabelText(GaugeQuantity quantity, double value);

// A point of the unrotated dial turned clockwise by `turns` about `centre`.
QPointF rotated(QPointF point, QPointF centre, double turns);
QPolygonF rotated(const QRectF &rect, QPointF centre, double turns);

struct DialMarker
{
    double turns;
    bool major;
    QPolygonF shape;   // the rotated rectangle
};

struct DialLabel
{
    double turns;
    QString text;
    QPointF centre;    // upright text centred here
    double fontSize;   // pixels
};

struct DialIndicator
{
    double turns;
    QPolygonF shape;
    QColor colour;
};

struct DialNeedle
{
    double turns;
    QPolygonF shape;   // triangle: two base corners, then the tip
    QColor colour;
};

// Everything one dial paints in a w x w square whose top-left corner is the origin.
struct DialInput
{
    GaugeQuantity quantity = GaugeQuantity::Speed;
    bool mini = false;
    bool running = false;
    double maxValue = 0;   // ignored by position dials
    double reference = 0;
    double measured = 0;
    double size = 0;       // w
};

struct DialGeometry
{
    double size = 0;
    QPointF centre;
    QColor colour;          // the gauge colour
    double circleRadius = 0;
    double circleStroke = 0;
    QColor circleColour;
    QList<DialMarker> markers;
    QList<DialLabel> labels;
    QList<DialIndicator> arc;
    QList<DialNeedle> needles;   // measured first, then reference; empty while stopped
};

// The parts that depend only on quantity, size, running and range (cached by the widgets) ...
DialGeometry dialScale(const DialInput &in);
// ... and the parts that move with every value: the reference arc and the needles.
void addDialValues(const DialInput &in, DialGeometry &geometry);
// Both.
DialGeometry dialGeometry(const DialInput &in);

// Touch to value. `offset` is relative to the painted square of size `area`. Nothing at the
// exact centre, where the direction is undefined: a target must never be NaN.
// The linear dials' turn fraction, clamped to [-0.4, 0.4].
std::optional<double> pos2Marker(QPointF offset, QSizeF area);
// The position dial's degrees in [0, 360), clockwise from 12 o'clock.
std::optional<double> pos2Degrees(QPointF offset, QSizeF area);

// The widget around a dial: background discs, the dial's square, the centre button's square and
// the texts under the centre, all in widget coordinates.
struct FaceDisc
{
    QRectF rect;
    QColor colour;
    bool gradient = false;   // running centre disc: left-to-right blue to green
};

struct FaceText
{
    QString text;
    QColor colour;
    double fontSize;
    QRectF rect;   // one line, text centred horizontally
};

struct FaceInput
{
    GaugeQuantity quantity = GaugeQuantity::Speed;
    bool mini = false;
    bool running = false;
    bool hasButton = true;
    bool mit = false;          // position gauge in its MIT form
    double reference = 0;
    double measured = 0;
    double gaugeSize = 0;
};

struct FaceGeometry
{
    QSizeF size;               // the whole widget
    QRectF dialRect;           // the painted dial and the touch area
    QRectF buttonRect;         // empty for the mini gauges
    QList<FaceDisc> discs;     // back to front
    QList<FaceText> texts;     // top to bottom
};

FaceGeometry faceGeometry(const FaceInput &in);

// What the values put on screen, at whole device pixels: the face's texts with their colours,
// and the corners of the needles and of the reference arc. Two sets of values with the same look
// paint the same picture, so a gauge whose look stays need not repaint (a reading that moves in
// its third decimal moves neither its text nor its needle).
struct ValueLook
{
    QStringList texts;
    QList<QRgb> colours;
    QList<QPoint> corners;
    bool operator==(const ValueLook &) const = default;
};

ValueLook valueLook(const DialInput &dial, const FaceInput &face, double devicePixelRatio);

} // namespace gauge
} // namespace rv

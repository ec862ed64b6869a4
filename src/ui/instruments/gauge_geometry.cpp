/*
 * Turns a gauge's state and size into lists of shapes, texts and colours that a painter only has
 * to draw. dialScale builds what depends on quantity, size, range and running (outer circle,
 * markers, scale labels); addDialValues appends the reference arc and needles, and dialGeometry
 * runs both. faceGeometry lays out discs, dial square, button square and value texts around a
 * dial, and valueLook reduces both to texts, colours and device-pixel corners that can be
 * compared. pos2Marker and pos2Degrees map a touch back to a turn fraction or degrees. Angles are
 * in turns, clockwise from 12 o'clock.
 */
#include "ui/instruments/gauge_geometry.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rv::gauge {

namespace {

constexpr double kPi = std::numbers::pi;

// Background discs of the large gauges, back to front (design pixels, not scaled: they frame
// the centre button, whose size is fixed too).
constexpr double kLargeDiscs[] = {216, 184, 164};
// Paired by index with the three background discs in faceGeometry, including the mini gauges whose
// disc sizes are computed.
constexpr QRgb kDiscColours[] = {0xFF1E2128, 0xFF23272F, 0xFF292D37};

// Line box of a text under the dial, relative to its font size.
constexpr double kLineHeight = 1.25;

bool usable(double v)
{
    // A value per turn of zero or non-finite would divide by zero later; a maxValue of 0 therefore
    // gives no labels, arc or needles.
    return std::isfinite(v) && v != 0.0;
}

bool isLinear(GaugeQuantity q)
{
    return q != GaugeQuantity::Position;
}

// A text with "-0" cleaned up: a mirrored dial's zero label reads "0", not "-0".
QString fixed(double value, int decimals)
{
    // Adding 0.0 turns -0.0 into 0.0, but a small negative such as -0.04 still prints "-0.0",
    // which the loop below strips to "0.0".
    QString text = QString::number(value + 0.0, 'f', decimals);
    // Only text that starts with '-' and continues with zeros and points counts.
    bool allZero = text.startsWith(QLatin1Char('-'));
    for (qsizetype i = 1; allZero && i < text.size(); ++i)
        allZero = text[i] == QLatin1Char('0') || text[i] == QLatin1Char('.');
    return allZero ? text.mid(1) : text;
}

// The marker positions of a dial, in turns, with their major flag.
struct MarkerPos
{
    double turns;
    bool major;
};

QList<MarkerPos> markerPositions(GaugeQuantity q, bool mini)
{
    QList<MarkerPos> out;
    if (!isLinear(q)) {
        // Position: 60 markers every 6 degrees, the major ones every 30 degrees (12).
        for (int deg = 0; deg < 360; deg += 6)
            out.append({deg / 360.0, deg % 30 == 0});
        return out;
    }
    // Steps of 0.01 turn (0.02 on the small dials) from -0.40 to +0.40. The position is rounded
    // to two decimals before it is tested, so binary fractions like 0.35 never miss their mark.
    const int step = mini ? 2 : 1;
    const int majorEvery = mini ? 10 : 5;
    // Large dials get 81 markers with 17 majors at multiples of 0.05; mini dials get 41 markers
    // with 9 majors at multiples of 0.10.
    for (int hundredths = -40; hundredths <= 40; hundredths += step) {
        const double p = hundredths / 100.0;
        const double roundedTwo = std::round(p * 100.0) / 100.0;
        const auto whole = static_cast<long>(std::trunc(roundedTwo * 100.0));
        out.append({p, whole % majorEvery == 0});
    }
    return out;
}

DialNeedle needle(double turns, double halfWidth, const QColor &colour, double w)
{
    const QPointF c(w / 2, w / 2);
    QPolygonF triangle;
    triangle << rotated(QPointF(w / 2 - halfWidth, w / 2), c, turns)
             << rotated(QPointF(w / 2 + halfWidth, w / 2), c, turns)
             << rotated(QPointF(w / 2, w / 2 - w / 2.5), c, turns);
    return {turns, triangle, colour};
}

QRectF centredSquare(QPointF centre, double side)
{
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

} // namespace

QColor gaugeColour(GaugeQuantity quantity, bool running)
{
    // Every stopped gauge is grey whatever its quantity; the line after the switch covers values
    // outside the enum.
    if (!running)
        return QColor::fromRgba(kStoppedColour);
    switch (quantity) {
    case GaugeQuantity::Speed: return QColor::fromRgba(kSpeedColour);
    case GaugeQuantity::Torque: return QColor::fromRgba(kTorqueColour);
    case GaugeQuantity::Position: return QColor::fromRgba(kPositionColour);
    }
    return QColor::fromRgba(kStoppedColour);
}

double percentUnit(double maxValue)
{
    // maxValue x 2.5, so maxValue lands at 0.4 turn: maxValue 3000 gives 7500 per turn.
    return maxValue * 2 * 100 / 80;
}

double valuePerTurn(GaugeQuantity quantity, double maxValue)
{
    return isLinear(quantity) ? percentUnit(maxValue) : 360.0;
}

QColor arcColour(double turns)
{
    // t is 0 at -0.4 turn and 1 at +0.3 turn; turn 0 gives t ≈ 0.571. Beyond those ends the colour
    // extrapolates and each channel is truncated and clamped.
    const double t = (kDialHalfSpan + turns) / 0.7;
    const QColor a = QColor::fromRgba(kArcStart);
    const QColor b = QColor::fromRgba(kArcEnd);
    auto channel = [t](int from, int to) {
        const double v = from + (to - from) * t;
        return std::clamp(static_cast<int>(std::trunc(v)), 0, 255);
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                  channel(a.alpha(), b.alpha()));
}

QString valueText(GaugeQuantity quantity, double value)
{
    switch (quantity) {
    // Fixed decimals with the unit attached without a space; no "-0" cleanup here, unlike the
    // scale labels.
    case GaugeQuantity::Speed: return QString::number(value, 'f', 1) + QStringLiteral("RPM");
    case GaugeQuantity::Torque: return QString::number(value, 'f', 2) + QStringLiteral("N.m");
    case GaugeQuantity::Position: return QString::number(value, 'f', 1) + QStringLiteral("°");
    }
    return {};
}

QString scaleLabelText(GaugeQuantity quantity, double value)
{
    return fixed(value, quantity == GaugeQuantity::Torque ? 1 : 0);
}

QPointF rotated(QPointF point, QPointF centre, double turns)
{
    // QTransform turns clockwise on screen for positive angles, as the dial counts.
    QTransform t;
    // Translate, rotate, translate back turns about the centre; with y pointing down, positive
    // turns run clockwise.
    t.translate(centre.x(), centre.y());
    t.rotateRadians(turns * 2 * kPi);
    t.translate(-centre.x(), -centre.y());
    return t.map(point);
}

QPolygonF rotated(const QRectF &rect, QPointF centre, double turns)
{
    QPolygonF out;
    // Corners in ring order, so the polygon does not cross itself.
    for (const QPointF &p : {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()})
        out << rotated(p, centre, turns);
    return out;
}

DialGeometry dialScale(const DialInput &in)
{
    DialGeometry g;
    const double w = in.size;
    g.size = w;
    g.centre = QPointF(w / 2, w / 2);
    g.colour = gaugeColour(in.quantity, in.running);
    g.circleRadius = w / 1.95;
    g.circleStroke = 2.5;
    g.circleColour = in.mini ? QColor::fromRgba(kMiniOuterCircle) : g.colour;
    // The circle fields are filled first so even a zero, negative, NaN or infinite size gives a
    // drawable circle, but no markers or labels.
    if (!(w > 0) || !std::isfinite(w))
        return g;

    const double unit = valuePerTurn(in.quantity, in.maxValue);
    // Markers are made even when the unit is unusable; labels are left out then, and on mini
    // dials.
    const bool labelled = !in.mini && usable(unit);
    for (const MarkerPos &m : markerPositions(in.quantity, in.mini)) {
        // For w = 200 every marker starts 9.1 px from the top; a major one reaches 13.8 px and is
        // 1.33 px wide, a minor one reaches 11.5 px and is 1 px wide.
        const double halfWidth = m.major ? w / 300 : w / 400;
        const double bottom = w / 2 - (m.major ? w / 2.32 : w / 2.26);
        const QRectF rect(QPointF(w / 2 - halfWidth, w / 2 - w / 2.2), QPointF(w / 2 + halfWidth, bottom));
        g.markers.append({m.turns, m.major, rotated(rect, g.centre, m.turns)});
        if (labelled && m.major) {
            // Linear: turns x unit, so with maxValue 3000 the 0.4 mark reads 3000 and -0.05 reads
            // -375. Position: whole degrees, 0 to 330.
            const double value = isLinear(in.quantity) ? m.turns * unit : std::round(m.turns * 360.0);
            // Labels are centred w/9 from the top of the unrotated dial, with font size w/25.
            g.labels.append({m.turns, scaleLabelText(in.quantity, value), rotated(QPointF(w / 2, w / 9), g.centre, m.turns),
                             w / 25});
        }
    }
    return g;
}

void addDialValues(const DialInput &in, DialGeometry &g)
{
    const double w = in.size;
    if (!(w > 0) || !std::isfinite(w))
        return;
    const double unit = valuePerTurn(in.quantity, in.maxValue);
    if (!usable(unit))
        return;
    const QPointF centre(w / 2, w / 2);

    if (!in.mini) {
        // The arc grows from 0 towards the reference, one indicator every 4/w turn.
        const double r = in.reference / unit;
        const double step = 4 / w;
        const double halfWidth = w / 80;
        const QRectF rect(QPointF(w / 2 - halfWidth, 0), QPointF(w / 2 + halfWidth, w / 30));
        const int direction = r < 0 ? -1 : 1;
        for (long k = 0;; ++k) {
            const double s = direction * k * step;
            const bool inside = direction > 0 ? s < r + 0.001 : s > r - 0.001;
            if (!inside || std::abs(s) > kArcTurnCap)
                break;
            g.arc.append({s, rotated(rect, centre, s), arcColour(s)});
        }
    }

    // Needles only while running, each skipped if its turn is not finite; the narrower measured
    // needle comes first, so the reference needle is painted over it.
    if (in.running) {
        const double measuredTurns = in.measured / unit;
        const double referenceTurns = in.reference / unit;
        if (std::isfinite(measuredTurns))
            g.needles.append(needle(measuredTurns, w / 120, QColor::fromRgba(kMeasuredNeedle), w));
        if (std::isfinite(referenceTurns))
            g.needles.append(needle(referenceTurns, w / 70, gaugeColour(in.quantity, in.running), w));
    }
}

DialGeometry dialGeometry(const DialInput &in)
{
    DialGeometry g = dialScale(in);
    addDialValues(in, g);
    return g;
}

std::optional<double> pos2Marker(QPointF offset, QSizeF area)
{
    const double a = offset.x() - area.width() / 2;
    const double b = area.height() / 2 - offset.y();
    if (a == 0 && b == 0)
        return std::nullopt;
    // a is right of the centre and b above it, so atan(a/b) is the angle from 12 o'clock; b = 0
    // gives a/b = ±inf and atan ±90 degrees. The lower half is corrected by ±pi, and clamping
    // snaps a touch in the bottom gap to the nearer scale end.
    double angle = std::atan(a / b);
    if (b < 0)
        angle += a > 0 ? kPi : -kPi;
    return std::clamp(angle / (2 * kPi), -kDialHalfSpan, kDialHalfSpan);
}

std::optional<double> pos2Degrees(QPointF offset, QSizeF area)
{
    const double a = offset.x() - area.width() / 2;
    const double b = area.height() / 2 - offset.y();
    if (a == 0 && b == 0)
        return std::nullopt;
    // asin gives -90 to 90 degrees; the lower half is mirrored with pi - angle and the upper left
    // is moved up by 2 pi, so 9 o'clock gives 270. Rounding can land on 360, which the last line
    // folds to 0.
    double angle = std::asin(a / std::sqrt(a * a + b * b));
    if (b < 0)
        angle = kPi - angle;
    else if (a < 0)
        angle += 2 * kPi;
    const double degrees = angle * 180 / kPi;
    return degrees >= 360 ? degrees - 360 : degrees;
}

FaceGeometry faceGeometry(const FaceInput &in)
{
    FaceGeometry f;
    // A negative size is taken as 0.
    const double g = std::max(0.0, in.gaugeSize);
    // Room for the outer circle, which reaches a little outside the dial's square, and its stroke.
    const double dialExtent = std::ceil(2 * g / 1.95 + 2.5 + 2);
    const double backDisc = in.mini ? g + 8 : kLargeDiscs[0];
    const double side = std::ceil(std::max(dialExtent, backDisc));
    f.size = QSizeF(side, side);
    const QPointF c(side / 2, side / 2);
    f.dialRect = centredSquare(c, g);

    const bool position = in.quantity == GaugeQuantity::Position;
    const bool button = position || in.hasButton;
    // Position gauges always count as having a button; the centre disc is 126 with a button, 100
    // without, and it takes the gradient only while running.
    const double discs[] = {in.mini ? g + 8 : kLargeDiscs[0], in.mini ? g * 2 / 3 : kLargeDiscs[1],
                            in.mini ? g * 0.55 : kLargeDiscs[2]};
    for (int i = 0; i < 3; ++i)
        f.discs.append({centredSquare(c, discs[i]), QColor::fromRgba(kDiscColours[i]), false});
    const double centreDisc = in.mini ? g * 0.4 : (button ? 126 : 100);
    f.discs.append({centredSquare(c, centreDisc), QColor::fromRgba(kIdleDisc), in.running});

    const QColor colour = gaugeColour(in.quantity, in.running);
    // Each line is as wide as the dial and ceil(size x 1.25) high, and returns the next line's
    // top: size 16 gives 20 px.
    auto line = [&](double top, const QString &text, const QColor &textColour, double size) {
        f.texts.append({text, textColour, size, QRectF(f.dialRect.left(), top, g, std::ceil(size * kLineHeight))});
        return top + std::ceil(size * kLineHeight);
    };
    if (in.mini) {
        // Mini gauges get only the measured value, at 4/5 of the dial, and keep an empty button
        // square.
        line(f.dialRect.top() + g * 4 / 5, valueText(in.quantity, in.measured), colour, 10);
        return f;
    }

    f.buttonRect = position ? centredSquare(c, 82) : centredSquare(c, g / 4);
    double start = 6.7 / 8;
    double measuredSize = 16;
    double referenceSize = 20;
    if (position) {
        start = in.mit ? 5.7 / 8 : 5.9 / 8;
        if (in.mit) {
            measuredSize = 12;
            referenceSize = 14;
        }
    } else if (!in.hasButton) {
        start = 6.4 / 8;
        measuredSize = 12;
        referenceSize = 14;
    }
    // For g = 180 on a speed gauge with a button: measured at top + 150.75 in 16 px, reference at
    // top + 170.75 in 20 px.
    double y = f.dialRect.top() + g * start;
    y = line(y, valueText(in.quantity, in.measured), QColor::fromRgba(kMeasuredNeedle), measuredSize);
    line(y, valueText(in.quantity, in.reference), colour, referenceSize);
    return f;
}

ValueLook valueLook(const DialInput &dial, const FaceInput &face, double devicePixelRatio)
{
    ValueLook look;
    // Only the face's texts are used; discs and sizes are not part of the look.
    for (const FaceText &text : faceGeometry(face).texts) {
        look.texts << text.text;
        look.colours << text.colour.rgba();
    }
    DialGeometry values;
    // Scale parts are left out: they do not move with the values.
    addDialValues(dial, values);
    const auto addCorners = [&](const QPolygonF &shape, const QColor &colour) {
        look.colours << colour.rgba();
        for (const QPointF &p : shape)
            look.corners << (p * devicePixelRatio).toPoint();
    };
    for (const DialNeedle &needle : values.needles)
        addCorners(needle.shape, needle.colour);
    for (const DialIndicator &arc : values.arc)
        addCorners(arc.shape, arc.colour);
    return look;
}

} // namespace rv::gauge

/*
 * Paints the lists produced by the gauge geometry with a QPainter and renders the gauge icons. The
 * paint functions only read their geometry and set the pen, brush and font they need before
 * drawing. iconPixmap draws an SVG from the compiled-in resources, tints it with one colour and
 * keeps the result in QPixmapCache, keyed by file, pixel size, ratio and colour, so repeated
 * repaints reuse it.
 */
#include "ui/instruments/gauge_painter.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

// Resources compiled into a static library are dropped by the linker unless something refers
// to them. Q_INIT_RESOURCE must be used outside any namespace.
static void initGaugeResources()
{
    // A function-local static is initialised once, on the first call; later calls only read the
    // flag.
    static const bool once = [] {
        Q_INIT_RESOURCE(gauges);
        return true;
    }();
    Q_UNUSED(once);
}

namespace rv::gauge {

QFont sizedFont(const QFont &base, double pixelSize, QFont::Weight weight)
{
    QFont font(base);
    // Rounded to the nearest whole pixel and never below 1: 7.5 gives 8, 0.3 gives 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

void paintDiscs(QPainter &painter, const FaceGeometry &face)
{
    painter.setPen(Qt::NoPen);
    for (const FaceDisc &disc : face.discs) {
        if (disc.gradient) {
            // The gradient spans the disc's own width, so its left edge is the start colour
            // whatever the disc's position.
            QLinearGradient gradient(disc.rect.left(), 0, disc.rect.right(), 0);
            gradient.setColorAt(0, QColor::fromRgba(kGradientStart));
            gradient.setColorAt(1, QColor::fromRgba(kGradientEnd));
            painter.setBrush(gradient);
        } else {
            painter.setBrush(disc.colour);
        }
        painter.drawEllipse(disc.rect);
    }
}

void paintDialScale(QPainter &painter, const DialGeometry &dial, const QFont &base)
{
    painter.setBrush(Qt::NoBrush);
    // Circle outline only; the markers below are filled shapes without a pen.
    painter.setPen(QPen(dial.circleColour, dial.circleStroke));
    painter.drawEllipse(dial.centre, dial.circleRadius, dial.circleRadius);

    painter.setPen(Qt::NoPen);
    painter.setBrush(dial.colour);
    for (const DialMarker &marker : dial.markers)
        painter.drawPolygon(marker.shape);

    if (dial.labels.isEmpty())
        return;
    painter.setPen(dial.colour);
    // One font for all labels, taken from the first, since every label of a dial has the same
    // size.
    painter.setFont(sizedFont(base, dial.labels.first().fontSize));
    for (const DialLabel &label : dial.labels) {
        // A box wide enough for "-99999.9" at the label size, centred on the label's point.
        const double w = label.fontSize * 8;
        const double h = label.fontSize * 2;
        painter.drawText(QRectF(label.centre.x() - w / 2, label.centre.y() - h / 2, w, h), Qt::AlignCenter,
                         label.text);
    }
}

void paintDialValues(QPainter &painter, const DialGeometry &dial)
{
    painter.setPen(Qt::NoPen);
    // Arc first, then needles, so the needles lie on top of the arc.
    for (const DialIndicator &indicator : dial.arc) {
        painter.setBrush(indicator.colour);
        painter.drawPolygon(indicator.shape);
    }
    for (const DialNeedle &needle : dial.needles) {
        painter.setBrush(needle.colour);
        painter.drawPolygon(needle.shape);
    }
}

void paintTexts(QPainter &painter, const FaceGeometry &face, const QFont &base)
{
    for (const FaceText &text : face.texts) {
        painter.setPen(text.colour);
        painter.setFont(sizedFont(base, text.fontSize));
        // Single line, top-aligned and centred horizontally in the line box faceGeometry made.
        painter.drawText(text.rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text.text);
    }
}

QPixmap iconPixmap(GaugeIcon icon, QSizeF logicalSize, const QColor &colour, double devicePixelRatio)
{
    initGaugeResources();
    QString file;
    switch (icon) {
    case GaugeIcon::PowerSwitch: file = QStringLiteral(":/assets/gauges/power_switch.svg"); break;
    case GaugeIcon::Speed: file = QStringLiteral(":/assets/gauges/speed.svg"); break;
    case GaugeIcon::ElectricalServices: file = QStringLiteral(":/assets/gauges/electrical_services.svg"); break;
    }
    // A non-positive ratio is treated as 1.
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Whole device pixels, at least one: 22 x 22 at ratio 1.5 gives 33 x 33.
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(logicalSize.width() * ratio))),
                       std::max(1, static_cast<int>(std::ceil(logicalSize.height() * ratio))));
    // The centre button paints its glyph with every repaint of its gauge: parsing the SVG each
    // time cost more than the rest of the button together.
    const QString key = QStringLiteral("rv-gauge-icon:%1:%2x%3@%4:%5")
                            .arg(file)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(ratio)
                            .arg(colour.rgba());
    QPixmap pixmap;
    // The cache can evict entries, in which case the icon is simply rendered again.
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer renderer(file);
        // The SVG is scaled to fill the whole pixel size.
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // The drawings are black on transparent; keep their coverage and take the colour asked for.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), colour);
    }
    pixmap = QPixmap::fromImage(image);
    // With the ratio set, the pixmap is drawn at its logical size.
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace rv::gauge

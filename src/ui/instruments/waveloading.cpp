/*
 * Draws a circular water-level display whose waves roll for a while after the level moves, with an
 * icon and two text lines over it. `updateProgress` clamps the new level and drops the cached wave
 * layers. When the level has moved far enough, it calls `stir`, which starts or extends a frame
 * timer. `nextFrame` repaints on each tick until a whole-cycle deadline passes, then stops the
 * timer. `paintEvent` asks `waveFrame` for the picture: it re-renders the `WaveLayers` once from
 * `BezierPainter::wavePath` when they are missing or the size or pixel ratio changed, then blits
 * them shifted by the animation value. The text pixmap is cached separately and drawn on top.
 */
#include "ui/instruments/waveloading.h"

#include "ui/instruments/instrument_assets.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace rv {

const QColor WaveLoading::kEmptyColor = QColor::fromRgba(0x4DFFFFFF);
const QColor WaveLoading::kFullColor = QColor::fromRgba(0xFF69F0AE);

namespace {

const QColor kIconColor = QColor::fromRgba(0x61FFFFFF);  // white at 38 %
const QColor kText1Color = QColor::fromRgba(0xB3FFFFFF); // white at 70 %
const QColor kText2Color = QColor::fromRgba(0xFFFFF9C4); // light yellow
constexpr int kTextPixelSize = 12;

} // namespace

// The path starts at the band's bottom-left, climbs to the wave line at `-height*level`, draws six
// half-waves, and drops to `y + height`. The bottom edge therefore lies `height*(1-level)` below
// the origin, which is outside the box once translated. Example: with height 100 and level 0.5,
// the wave line is at -50 and the bottom at 50.
QPainterPath BezierPainter::wavePath(double c, double height, double amplitude, double level)
{
    QPainterPath path;
    path.moveTo(0, 0);
    const double y = -height * level;
    path.lineTo(0, y);
    for (int k = 0; k < 6; ++k) {
        const double x0 = k * c;
        // A quadratic Bézier's midpoint lies halfway between its chord and its control point. A
        // control offset of `2*amplitude` therefore gives crests and troughs of exactly
        // `amplitude`. Even half-waves bulge up, because negative y is up.
        const double bulge = (k % 2 == 0) ? -2 * amplitude : 2 * amplitude;
        path.quadTo(x0 + c / 2, y + bulge, x0 + c, y);
    }
    path.lineTo(6 * c, y + height);
    path.lineTo(0, y + height);
    return path;
}

void BezierPainter::paint(QPainter &painter, const QSizeF &size) const
{
    // With `c` at half the width, one half-wave spans half the box and one period spans the full
    // width.
    const double c = size.width() / 2;
    const double h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(QPointF(0, 0), size));
    // The clip is set before the ring is stroked, so the outer half of the 3-pixel pen is cut
    // away. Only the inner 1.5 pixels show.
    painter.setClipPath(ellipse);
    painter.setPen(QPen(waveColor, kStrokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ellipse);

    painter.setPen(Qt::NoPen);
    const QPainterPath band = wavePath(c, h, amplitude, level);
    // Translating by `h + amplitude` places the wave line at `h*(1-level) + amplitude`. At level 1
    // it sits at `amplitude`, so the crests just touch the top of the box.
    const QPointF origin(0, h + amplitude);

    QColor back = waveColor;
    back.setAlpha(kBackWaveAlpha);
    painter.save();
    // The back band moves from -4c to -2c over a cycle, which is one period, and the front band
    // moves from -4c to 0, which is two periods. Both end where an identical wave began, so the
    // loop has no seam. The band is 6c wide, so it always covers the 2c-wide box.
    painter.translate(origin + QPointF(backWaveShift(c, animation), 0));
    painter.fillPath(band, back);
    painter.restore();

    painter.save();
    painter.translate(origin + QPointF(frontWaveShift(c, animation), 0));
    painter.fillPath(band, waveColor);
    painter.restore();

    painter.restore();
}

WaveLayers WaveLayers::render(const BezierPainter &state, const QSizeF &size, double ratio)
{
    WaveLayers l;
    l.width = size.width();
    // A ratio of zero or less would give empty images, so 1 is used instead.
    l.ratio = ratio > 0 ? ratio : 1.0;
    const double c = size.width() / 2;
    const double h = size.height();
    // Example: a 75 by 75 box at ratio 2 gives 150 by 150 pixels.
    const QSize pixels = (size * l.ratio).toSize();
    // Kept at a ratio of 1, so that frames blit them pixel for pixel; drawn in logical units.
    auto blank = [](QSize px) {
        // An empty size still yields a 1 by 1 image, so `isNull` stays false and the cache is not
        // rebuilt on every frame.
        QImage image(px.isEmpty() ? QSize(1, 1) : px, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    };
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(QPointF(0, 0), size));

    l.circle = blank(pixels);
    {
        QPainter p(&l.circle);
        p.scale(l.ratio, l.ratio);
        p.setRenderHint(QPainter::Antialiasing);
        // Only this image's alpha matters: `compose` uses it as the mask that cuts everything to
        // the ellipse.
        p.fillPath(ellipse, Qt::black);
    }
    l.ring = blank(pixels);
    {
        QPainter p(&l.ring);
        p.scale(l.ratio, l.ratio);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(ellipse);
        p.setPen(QPen(state.waveColor, BezierPainter::kStrokeWidth));
        p.drawPath(ellipse);
    }
    // A band is three wave periods wide; each frame shows two thirds of it at most.
    const QPainterPath band = BezierPainter::wavePath(c, h, state.amplitude, state.level);
    // The bands are three box widths wide in device pixels, like the path they hold.
    const QSize bandPixels = (QSizeF(6 * c, h) * l.ratio).toSize();
    QColor back = state.waveColor;
    back.setAlpha(BezierPainter::kBackWaveAlpha);
    for (auto [image, colour] : {std::pair{&l.back, back}, std::pair{&l.front, state.waveColor}}) {
        *image = blank(bandPixels);
        QPainter p(image);
        p.scale(l.ratio, l.ratio);
        p.setRenderHint(QPainter::Antialiasing);
        // This uses the same origin as `paint`, so the cached bands match the direct drawing.
        p.translate(0, h + state.amplitude);
        p.fillPath(band, colour);
    }
    return l;
}

// `frame` must already be the circle's pixel size; `waveFrame` allocates it that way.
void WaveLayers::compose(QImage &frame, double a) const
{
    const double c = width / 2;
    // Device pixels throughout: the shifts are rounded to whole ones.
    frame.setDevicePixelRatio(1);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    p.drawImage(QPoint(0, 0), ring);
    // Example: c = 37.5, ratio 2, a = 0.25 gives a back shift of -131.25 logical pixels, which is
    // -262.5 device pixels and rounds away from zero to -263.
    p.drawImage(QPoint(static_cast<int>(std::lround(BezierPainter::backWaveShift(c, a) * ratio)), 0), back);
    p.drawImage(QPoint(static_cast<int>(std::lround(BezierPainter::frontWaveShift(c, a) * ratio)), 0), front);
    // DestinationIn keeps the ring and bands only where the circle mask is opaque, which does the
    // clipping that `paint` does with a clip path.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(QPoint(0, 0), circle);
    p.end();
    // The ratio is restored so that `paintEvent` can draw the frame at logical coordinates.
    frame.setDevicePixelRatio(ratio);
}

// A NaN progress is treated as 0, giving the empty colour. Each channel is rounded separately; for
// example, a channel running from 0 to 200 at t = 0.25 gives 50.
QColor WaveLoading::waveColorFor(double progress)
{
    const double t = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(mix(kEmptyColor.red(), kFullColor.red()), mix(kEmptyColor.green(), kFullColor.green()),
                  mix(kEmptyColor.blue(), kFullColor.blue()), mix(kEmptyColor.alpha(), kFullColor.alpha()));
}

WaveLoading::WaveLoading(const QSizeF &size, double progress, const QString &text1, const QString &text2,
                         QWidget *parent)
    : QWidget(parent)
    , m_progress(std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0)
    , m_text1(text1)
    , m_text2(text2)
{
    // The lightning glyph used in `paintTexts` comes from these resources.
    initInstrumentResources();
    setAttribute(Qt::WA_TranslucentBackground);
    // The size is rounded up to whole pixels, so 75.4 becomes 76, and the box is never smaller
    // than asked.
    setFixedSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    // The timer is only set up here; it starts in `stir`.
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, &WaveLoading::nextFrame);
}

void WaveLoading::updateProgress(double p)
{
    if (!std::isfinite(p))
        return;
    p = std::clamp(p, 0.0, 1.0);
    // Example: from 0.30, a new value of 0.305 is dropped, while 0.32 is stored and repainted.
    if (!(std::fabs(p - m_progress) > kMinChange))
        return;
    m_progress = p;
    // Clearing the layers makes `waveFrame` render them again with the new level, colour and
    // amplitude.
    m_layers = {};
    update();
    // A level that wanders by a pixel or two (a running motor's power is never quite steady)
    // is shown where it is, still; the waves roll when it has moved a visible step since they
    // last did.
    if (std::fabs(p - m_rolledAt) > kRollChange) {
        m_rolledAt = p;
        stir();
    }
}

void WaveLoading::stir()
{
    // When hidden, the mark in `m_rolledAt` has already moved, but no roll starts.
    if (!isVisible())
        return;
    if (!m_frame.isActive()) {
        // From rest, a cycle begins where the waves lie.
        m_sinceStart.start();
        m_frame.start();
    }
    // Whole cycles, so the waves stop where a cycle starts: the same picture as at rest.
    m_rollUntilMs = (m_sinceStart.elapsed() / kCycleMs + 1 + kSettleCycles) * kCycleMs;
}

void WaveLoading::nextFrame()
{
    // After the stop, `animationValue` returns 0. Because the deadline is a whole cycle, this last
    // repaint shows the same waves as the final tick.
    if (m_sinceStart.elapsed() >= m_rollUntilMs)
        m_frame.stop();
    update();
}

// The texts come with every status record, mostly the same as shown.
void WaveLoading::updateText1(const QString &text)
{
    if (text == m_text1)
        return;
    m_text1 = text;
    m_textLayerValid = false;
    update();
}

void WaveLoading::updateText2(const QString &text)
{
    if (text == m_text2)
        return;
    m_text2 = text;
    m_textLayerValid = false;
    update();
}

double WaveLoading::animationValue() const
{
    if (!m_frame.isActive())
        return 0.0;
    // Example: 1500 ms elapsed gives 300 / 1200 = 0.25.
    return static_cast<double>(m_sinceStart.elapsed() % kCycleMs) / kCycleMs;
}

BezierPainter WaveLoading::painterAt(double a) const
{
    BezierPainter b;
    b.amplitude = amplitude();
    b.waveColor = waveColor();
    // Level 0 is drawn as 0.05, so an empty display still shows a thin band of water.
    b.level = std::max(m_progress, BezierPainter::kMinLevel);
    b.animation = a;
    return b;
}

QSize WaveLoading::sizeHint() const
{
    return size();
}

void WaveLoading::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The text layer is drawn after the waves, so it stays on top.
    p.drawImage(QPointF(0, 0), waveFrame(animationValue()));
    p.drawPixmap(QPointF(0, 0), textLayer());
}

const QImage &WaveLoading::waveFrame(double a)
{
    const double ratio = devicePixelRatioF();
    // The layers are rebuilt after `updateProgress` cleared them, after a move to a screen with
    // another pixel ratio, or after a resize. They are rendered at animation 0 because `compose`
    // applies the shift.
    if (m_layers.isNull() || m_layers.ratio != ratio || m_layers.width != width()
        || m_layers.circle.size() != (QSizeF(size()) * ratio).toSize()) {
        m_layers = WaveLayers::render(painterAt(0), QSizeF(size()), ratio);
        m_waveFrame = QImage(m_layers.circle.size(), QImage::Format_ARGB32_Premultiplied);
    }
    m_layers.compose(m_waveFrame, a);
    return m_waveFrame;
}

const QPixmap &WaveLoading::textLayer()
{
    const double ratio = devicePixelRatioF();
    // The cache is rebuilt after a text or font change, or a change of size or pixel ratio.
    if (m_textLayerValid && m_textLayer.devicePixelRatio() == ratio && m_textLayer.size() == size() * ratio)
        return m_textLayer;
    m_textLayer = QPixmap(size() * ratio);
    m_textLayer.setDevicePixelRatio(ratio);
    m_textLayer.fill(Qt::transparent);
    QPainter p(&m_textLayer);
    p.setRenderHint(QPainter::Antialiasing);
    paintTexts(p);
    m_textLayerValid = true;
    return m_textLayer;
}

// The centred column: lightning icon, a gap of a eighteenth of the height, then the two lines.
void WaveLoading::paintTexts(QPainter &p) const
{
    const double h = height();
    // The icon is 30 % of the height, kept between 8 and 24. Example: a height of 75 gives 22.5,
    // truncated to 22.
    const int icon = std::max(8, static_cast<int>(std::min(24.0, h * 0.3)));
    QFont f = font();
    f.setPixelSize(kTextPixelSize);
    p.setFont(f);
    const int line = p.fontMetrics().height();
    const double column = icon + h / 18 + line + 2 + line;
    // The icon, gap, two lines and the 2-pixel spacing are centred vertically as one block.
    double y = (h - column) / 2;

    // The glyph is tinted at the device ratio so it stays sharp in the high-resolution pixmap.
    const QPixmap glyph = tintedPixmap(instrument_asset::kLightning, QSize(icon, icon), kIconColor, devicePixelRatioF());
    p.drawPixmap(QPointF((width() - icon) / 2.0, y), glyph);
    y += icon + h / 18;
    p.setPen(kText1Color);
    p.drawText(QRectF(0, y, width(), line), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, m_text1);
    y += line + 2;
    p.setPen(kText2Color);
    p.drawText(QRectF(0, y, width(), line), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, m_text2);
}

void WaveLoading::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing restarts the timer on show. The waves then lie still until the next `stir`.
    m_frame.stop(); // no ticks while nobody sees the waves
}

void WaveLoading::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_textLayerValid = false;
    QWidget::changeEvent(event);
}

} // namespace rv

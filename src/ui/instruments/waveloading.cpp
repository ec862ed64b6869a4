#include "ui/instruments/waveloading.h"

#include "ui/instruments/instrument_assets.h"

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

QPainterPath BezierPainter::wavePath(double c, double height, double amplitude, double level)
{
    QPainterPath path;
    path.moveTo(0, 0);
    const double y = -height * level;
    path.lineTo(0, y);
    for (int k = 0; k < 6; ++k) {
        const double x0 = k * c;
        const double bulge = (k % 2 == 0) ? -2 * amplitude : 2 * amplitude;
        path.quadTo(x0 + c / 2, y + bulge, x0 + c, y);
    }
    path.lineTo(6 * c, y + height);
    path.lineTo(0, y + height);
    return path;
}

void BezierPainter::paint(QPainter &painter, const QSizeF &size) const
{
    const double c = size.width() / 2;
    const double h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(QPointF(0, 0), size));
    painter.setClipPath(ellipse);
    painter.setPen(QPen(waveColor, kStrokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ellipse);

    painter.setPen(Qt::NoPen);
    const QPainterPath band = wavePath(c, h, amplitude, level);
    const QPointF origin(0, h + amplitude);

    QColor back = waveColor;
    back.setAlpha(kBackWaveAlpha);
    painter.save();
    painter.translate(origin + QPointF(backWaveShift(c, animation), 0));
    painter.fillPath(band, back);
    painter.restore();

    painter.save();
    painter.translate(origin + QPointF(frontWaveShift(c, animation), 0));
    painter.fillPath(band, waveColor);
    painter.restore();

    painter.restore();
}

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
    initInstrumentResources();
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(kCycleMs);
    m_animation.setLoopCount(-1);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void WaveLoading::updateProgress(double p)
{
    if (!std::isfinite(p))
        return;
    p = std::clamp(p, 0.0, 1.0);
    if (!(std::fabs(p - m_progress) > kMinChange))
        return;
    m_progress = p;
    update();
}

void WaveLoading::updateText1(const QString &text)
{
    m_text1 = text;
    update();
}

void WaveLoading::updateText2(const QString &text)
{
    m_text2 = text;
    update();
}

double WaveLoading::animationValue() const
{
    return m_animation.state() == QAbstractAnimation::Stopped ? 0.0 : m_animation.currentValue().toDouble();
}

BezierPainter WaveLoading::painterAt(double a) const
{
    BezierPainter b;
    b.amplitude = amplitude();
    b.waveColor = waveColor();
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
    p.setRenderHint(QPainter::Antialiasing);
    painterAt(animationValue()).paint(p, QSizeF(size()));
    paintTexts(p);
}

// The centred column: lightning icon, a gap of a eighteenth of the height, then the two lines.
void WaveLoading::paintTexts(QPainter &p) const
{
    const double h = height();
    const int icon = std::max(8, static_cast<int>(std::min(24.0, h * 0.3)));
    QFont f = font();
    f.setPixelSize(kTextPixelSize);
    p.setFont(f);
    const int line = p.fontMetrics().height();
    const double column = icon + h / 18 + line + 2 + line;
    double y = (h - column) / 2;

    const QPixmap glyph = tintedPixmap(instrument_asset::kLightning, QSize(icon, icon), kIconColor, devicePixelRatioF());
    p.drawPixmap(QPointF((width() - icon) / 2.0, y), glyph);
    y += icon + h / 18;
    p.setPen(kText1Color);
    p.drawText(QRectF(0, y, width(), line), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, m_text1);
    y += line + 2;
    p.setPen(kText2Color);
    p.drawText(QRectF(0, y, width(), line), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, m_text2);
}

void WaveLoading::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_animation.state() != QAbstractAnimation::Running)
        m_animation.start();
}

void WaveLoading::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_animation.stop(); // no ticks while nobody sees the waves
}

} // namespace rv

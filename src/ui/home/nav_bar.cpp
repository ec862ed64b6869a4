/*
 * Draws the control-mode bar: a dark bar with a smooth dip, and a bubble rising out of it that
 * holds the selected item's icon. navBarGeometry() works out every rectangle and the bar's path
 * from the size and a fractional position. The widget animates that position from one item index
 * to another and repaints on each step. A tap picks the item under the pointer, starts the glide
 * and reports the index through the callback.
 */
#include "ui/home/nav_bar.h"

#include "ui/home/home_images.h"
#include "ui/instruments/instrument_assets.h"
#include "ui/shell/int_extension.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace rv {

namespace {

// In item order, so an index here is the one setSelectedIndex() and the tap callback use. Each
// label passes through the UI's localisation before it is shown.
constexpr std::array<const char *, NavBarGeometry::kItems> kLabels = {"速度控制", "力矩控制", "位置控制", "MIT模式"};

// Share of the bubble's radius by which it rises above the bar.
constexpr double kRise = 0.55;

} // namespace

const QColor MyNavBar::kBarColour = QColor::fromRgba(0xFF252931);
const QColor MyNavBar::kBubbleColour = QColor::fromRgba(0xFF2F3341);

// `position` may lie between items while the bubble glides. For example, with size 400×64, bar
// height 50 and position 1, the slot is 100 and the bar's top is 14. The bubble radius is 25, its
// centre is (150, 25.25) and its top is at 0.25. The dip is 40 half-wide and 20 deep.
NavBarGeometry navBarGeometry(const QSizeF &size, double barHeight, double position, double iconWidth,
                              double labelHeight)
{
    NavBarGeometry g;
    const double w = size.width();
    const double slot = w / NavBarGeometry::kItems;
    // When the widget is lower than the bar, the bar starts at the top and is cut short.
    const double top = std::max(0.0, size.height() - barHeight);
    g.barRect = QRectF(0, top, w, size.height() - top);

    // The bubble: sized by the bar, rising by kRise of its radius above the bar's top edge.
    g.bubbleRadius = std::min(barHeight * 0.5, slot * 0.4);
    const double cx = slot * (position + 0.5);
    g.bubbleCentre = QPointF(cx, top + g.bubbleRadius * (1 - kRise));
    const double iconInBubble = g.bubbleRadius * 1.2;
    g.bubbleIconRect = QRectF(cx - iconInBubble / 2, g.bubbleCentre.y() - iconInBubble / 2, iconInBubble, iconInBubble);

    // The dip: a smooth trough slightly wider than the bubble, as deep as the bubble sinks in.
    const double dipHalf = g.bubbleRadius * 1.6;
    const double dipDepth = g.bubbleRadius * (1 - kRise) + g.bubbleRadius * 0.35;
    QPainterPath bar;
    bar.moveTo(0, top);
    bar.lineTo(cx - dipHalf, top);
    // Each curve's control points lie level with its start and end, so the trough leaves the bar's
    // top edge and meets its lowest point with flat tangents.
    bar.cubicTo(cx - dipHalf * 0.55, top, cx - dipHalf * 0.65, top + dipDepth, cx, top + dipDepth);
    bar.cubicTo(cx + dipHalf * 0.65, top + dipDepth, cx + dipHalf * 0.55, top, cx + dipHalf, top);
    bar.lineTo(w, top);
    bar.lineTo(w, size.height());
    bar.lineTo(0, size.height());
    bar.closeSubpath();
    g.bar = bar;

    // Items: icon above label, the pair centred in the bar.
    const double iconSide = std::max(1.0, std::min(iconWidth, barHeight - labelHeight - 4));
    // The icon and label pair is centred vertically in the bar.
    const double columnTop = top + (barHeight - iconSide - labelHeight) / 2;
    for (int i = 0; i < NavBarGeometry::kItems; ++i) {
        const double ix = slot * (i + 0.5);
        g.iconRects[static_cast<std::size_t>(i)] = QRectF(ix - iconSide / 2, columnTop, iconSide, iconSide);
        // Each label spans its whole slot, so centred text has the slot's full width.
        g.labelRects[static_cast<std::size_t>(i)] = QRectF(ix - slot / 2, columnTop + iconSide, slot, labelHeight);
    }
    return g;
}

MyNavBar::MyNavBar(const UiContext &ui, std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent), m_ui(ui), m_onTap(std::move(onTap))
{
    // Only the painted path and bubble cover the widget; the strip above the bar, around the
    // bubble, shows what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_glide.setDuration(kGlideMs);
    m_glide.setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step moves the bubble and the dip, and repaints.
    connect(&m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_position = v.toDouble();
        update();
    });
}

double MyNavBar::barHeight()
{
    // Capped at 75 screen pixels however large px() scales.
    return std::min(px(50), 75.0);
}

QSize MyNavBar::sizeHint() const
{
    // The bubble's radius is half the bar's height here, so the rise is that radius times kRise.
    // For a bar of 50 the height is ceil(50 + 13.75) = 64. The width is only a hint, since the
    // policy expands horizontally.
    const double bar = barHeight();
    const double rise = bar * 0.5 * kRise;
    return QSize(400, static_cast<int>(std::ceil(bar + rise)));
}

QString MyNavBar::label(int index) const
{
    if (index < 0 || index >= NavBarGeometry::kItems)
        return {};
    return m_ui.toLocal(QString::fromUtf8(kLabels[static_cast<std::size_t>(index)]));
}

NavBarGeometry MyNavBar::geometryNow() const
{
    const QFontMetricsF metrics(font());
    return navBarGeometry(QSizeF(size()), barHeight(), m_position, px(40), metrics.height());
}

// m_selected changes at once, while m_position follows the animation. Starting from the current
// position lets a new choice in mid-glide carry on smoothly rather than jump.
void MyNavBar::setSelectedIndex(int index)
{
    if (index < 0 || index >= NavBarGeometry::kItems || index == m_selected)
        return;
    m_selected = index;
    m_glide.stop();
    m_glide.setStartValue(m_position);
    m_glide.setEndValue(static_cast<double>(index));
    m_glide.start();
}

int MyNavBar::itemAt(const QPointF &point) const
{
    // The x coordinate is scaled to a slot. For example, width 400 and x 250 give 2.5, which
    // becomes item 2. The clamp keeps the result within the four items.
    if (!rect().contains(point.toPoint()) || width() <= 0)
        return -1;
    return std::clamp(static_cast<int>(point.x() * NavBarGeometry::kItems / width()), 0, NavBarGeometry::kItems - 1);
}

void MyNavBar::paintEvent(QPaintEvent *)
{
    QFont labelFont = font();
    labelFont.setPixelSize(std::max(1, static_cast<int>(std::lround(px(10)))));
    const QFontMetricsF metrics(labelFont);
    const NavBarGeometry g = navBarGeometry(QSizeF(size()), barHeight(), m_position, px(40), metrics.height());

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(g.bar, kBarColour);

    p.setFont(labelFont);
    p.setPen(QColor(255, 255, 255, 179));
    for (int i = 0; i < NavBarGeometry::kItems; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // The selected item's icon rides in the bubble; its place in the bar stays empty.
        if (std::abs(m_position - i) > 0.5) {
            const QRectF r = g.iconRects[k];
            const QPixmap icon = homePixmap(instrument_asset::modeImage(i, false), r.size().toSize());
            if (!icon.isNull())
                p.drawPixmap(r.topLeft(), icon);
            else
                p.drawEllipse(r.adjusted(r.width() / 3, r.height() / 3, -r.width() / 3, -r.height() / 3));
        }
        // Labels are drawn for every item, the selected one included.
        p.drawText(g.labelRects[k], Qt::AlignHCenter | Qt::AlignTop, label(i));
    }

    // A dark bubble with a blue rim: the selected icons are drawn in the product blue.
    p.setPen(QPen(QColor::fromRgba(0xFF2F90FF), 1.5));
    p.setBrush(kBubbleColour);
    // The radius is reduced by half the pen width, so the rim stays inside the bubble's radius.
    p.drawEllipse(g.bubbleCentre, g.bubbleRadius - 0.75, g.bubbleRadius - 0.75);
    // The bubble shows the icon of the item nearest the position, so it switches at the midpoint
    // of a glide.
    const int shown = std::clamp(static_cast<int>(std::lround(m_position)), 0, NavBarGeometry::kItems - 1);
    const QPixmap icon = homePixmap(instrument_asset::modeImage(shown, true), g.bubbleIconRect.size().toSize());
    if (!icon.isNull())
        p.drawPixmap(g.bubbleIconRect.topLeft(), icon);
}

void MyNavBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Taps outside the widget and taps on the selected item are ignored. The glide starts before
    // the callback, so when the state later reports the same mode, setSelectedIndex() does
    // nothing.
    const int index = itemAt(event->position());
    if (index < 0 || index == m_selected)
        return;
    setSelectedIndex(index);
    if (m_onTap)
        m_onTap(index);
}

} // namespace rv

#include "ui/home/mit_layout.h"

#include <algorithm>
#include <cmath>

namespace rv {

namespace {

// The highest top at or below `top` where a box of `size` centred on `cx` meets no keep-out rectangle.
int clearTop(const QList<QRect> &keepOut, int cx, const QSize &size, int top)
{
    for (bool moved = true; moved;) {
        moved = false;
        const QRect box(cx - size.width() / 2, top, size.width(), size.height());
        for (const QRect &k : keepOut)
            if (box.intersects(k)) {
                top = k.bottom() + 1;
                moved = true;
            }
    }
    return top;
}

// The sizes at `scale` of the design.
struct Sizes
{
    QSize gauge;
    int gap;
};

Sizes sizesAt(const MitLayoutInput &in, double scale)
{
    return {in.gaugeBox(scale), static_cast<int>(std::lround(in.gap * scale))};
}

struct Row
{
    QRect speed;
    QRect torque;
    int bottom() const { return std::max(speed.bottom(), torque.bottom()); }
};

// The speed and torque gauges side by side, centred, at the first top from `top` clear of the corners.
Row placeRow(const MitLayoutInput &in, const QSize &gauge, int gap, int top)
{
    const QSize row(2 * gauge.width() + gap, gauge.height());
    const int cx = in.area.width() / 2;
    top = clearTop(in.keepOut, cx, row, top);
    const int left = cx - row.width() / 2;
    return {QRect(QPoint(left, top), gauge), QRect(QPoint(left + gauge.width() + gap, top), gauge)};
}

QRect placePosition(const MitLayoutInput &in, const QSize &gauge, int top)
{
    const int cx = in.area.width() / 2;
    return QRect(QPoint(cx - gauge.width() / 2, clearTop(in.keepOut, cx, gauge, top)), gauge);
}

MitLayout design(const MitLayoutInput &in, const Sizes &s, MitArrangement arrangement, double scale)
{
    const Row row = placeRow(in, s.gauge, s.gap, 0);
    return {arrangement, scale, row.speed, row.torque, placePosition(in, s.gauge, row.bottom() + 1)};
}

MitLayout positionFirst(const MitLayoutInput &in, const Sizes &s, double scale)
{
    const QRect position = placePosition(in, s.gauge, 0);
    const Row row = placeRow(in, s.gauge, s.gap, position.bottom() + 1);
    return {MitArrangement::PositionFirst, scale, row.speed, row.torque, position};
}

bool fits(const MitLayout &l, const QSize &area)
{
    const QRect whole(QPoint(0, 0), area);
    return whole.contains(l.speed) && whole.contains(l.torque) && whole.contains(l.position);
}

} // namespace

MitLayout layoutMitGauges(const MitLayoutInput &in)
{
    // Small steps from the design size keep the largest gauges that fit.
    constexpr int kSteps = 40;
    for (int i = 0; i <= kSteps; ++i) {
        const double scale = 1.0 - (1.0 - kMitSmallestScale) * i / kSteps;
        const Sizes at = sizesAt(in, scale);
        if (MitLayout l = design(in, at, MitArrangement::Design, scale); fits(l, in.area))
            return l;
        if (MitLayout l = positionFirst(in, at, scale); fits(l, in.area))
            return l;
    }
    Sizes at = sizesAt(in, kMitSmallestScale);
    at.gap = std::clamp(in.area.width() - 2 * at.gauge.width(), 0, at.gap);
    return design(in, at, MitArrangement::Squeezed, kMitSmallestScale);
}

} // namespace rv

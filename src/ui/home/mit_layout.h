#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <functional>

namespace rv {

// Where the MIT set's three gauges go. The design puts the speed and torque gauges side by side
// with a gap between them and the position gauge centred under them. None of them may cover what
// must stay readable and clickable beside the group (the state indicator and the power display in
// the corners above it). In order, the first that fits:
// - the design arrangement at the design size, the row moved down below any corner it would cover;
// - the position gauge first, between the corners, the row under it, at the design size;
// - either, with the gauges shrunk together (a gauge's box never gets smaller than its fixed back
//   disc, so shrinking gains room only down to that);
// - the design arrangement at the smallest size with the gap closed as far as the width needs,
//   running past the bottom (clipped) rather than over the corners.
struct MitLayoutInput
{
    QSize area;           // the set's own area
    // A gauge's widget size at `scale` of its design size (the same for the three).
    std::function<QSize(double scale)> gaugeBox;
    int gap = 0;          // between the speed and torque gauges at the design size
    QList<QRect> keepOut; // in the set's coordinates
};

enum class MitArrangement { Design, PositionFirst, Squeezed };

// The gauges are not shrunk below this share of their design size.
inline constexpr double kMitSmallestScale = 0.6;

struct MitLayout
{
    MitArrangement arrangement = MitArrangement::Design;
    double scale = 1; // of the gauges' design size
    QRect speed;
    QRect torque;
    QRect position;
};

MitLayout layoutMitGauges(const MitLayoutInput &in);

} // namespace rv

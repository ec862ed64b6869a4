#pragma once

#include <QSize>
#include <QString>

class QCustomPlot;

namespace rv {

// Pictures of a chart for reports and mails: big enough to read whatever the chart's size on
// screen (a chart squeezed into a small window still exports a usable picture).
namespace chart_export {

inline constexpr int kMinimumWidth = 1200;

// The picture size for a chart shown at `onScreen`: at least kMinimumWidth pixels wide, with the
// chart's proportions kept within sensible bounds (a thin sliver on screen still gives a picture
// a third as high as it is wide, a tall narrow one no more than three quarters).
QSize pictureSize(QSize onScreen);

// Writes `plot` as a PNG of `pixels` (width exact, height to the pixel) to `path`. The plot is
// laid out at a moderate logical size and scaled up, so texts and lines grow with the picture
// instead of shrinking to specks on a wide one. The plot on screen is left as it was.
bool savePng(QCustomPlot &plot, const QString &path, QSize pixels);

} // namespace chart_export
} // namespace rv

#include "ui/instruments/chart_export.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace rv::chart_export {

namespace {
// The logical width the picture is laid out at before scaling: about the width of a chart on a
// desktop window, so axis labels and the legend keep the proportions users know from the screen.
constexpr double kLayoutWidth = 800;
} // namespace

QSize pictureSize(QSize onScreen)
{
    const int width = std::max(kMinimumWidth, onScreen.width());
    const double aspect = onScreen.width() > 0 && onScreen.height() > 0
                              ? static_cast<double>(onScreen.height()) / onScreen.width()
                              : 0.4;
    const double bounded = std::clamp(aspect, 1.0 / 3.0, 0.75);
    return {width, static_cast<int>(std::lround(width * bounded))};
}

bool savePng(QCustomPlot &plot, const QString &path, QSize pixels)
{
    if (pixels.isEmpty())
        return false;
    const double roughScale = std::max(1.0, pixels.width() / kLayoutWidth);
    const int layoutWidth = std::max(1, static_cast<int>(std::lround(pixels.width() / roughScale)));
    const double scale = static_cast<double>(pixels.width()) / layoutWidth;
    const int layoutHeight = std::max(1, static_cast<int>(std::lround(pixels.height() / scale)));
    return plot.savePng(path, layoutWidth, layoutHeight, scale);
}

} // namespace rv::chart_export

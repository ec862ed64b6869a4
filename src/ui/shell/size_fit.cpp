/*
 * Fills the process-wide screen measures, either from the primary screen's ratio at the fixed
 * start size or from a given physical size and ratio.
 */
#include "ui/shell/size_fit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace rv {

SizeFit::Values SizeFit::s;

void SizeFit::initialize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    initialize(QSizeF(540 * ratio, 900 * ratio), ratio);
}

void SizeFit::initialize(const QSizeF &physicalSize, double devicePixelRatio)
{
    // A ratio of 0 would make every size infinite; some virtual screens report nothing useful.
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    Values v;
    // The sides are sorted so width is always the shorter one. Example: 1800 x 1080 physical at
    // ratio 2 gives 540 x 900 logical and a scale of 900 / 800 = 1.125.
    v.physicalWidth = std::min(physicalSize.width(), physicalSize.height());
    v.physicalHeight = std::max(physicalSize.width(), physicalSize.height());
    v.pixelRatio = ratio;
    v.screenWidth = v.physicalWidth / ratio;
    v.screenHeight = v.physicalHeight / ratio;
    v.scale = v.screenHeight / kDesignHeight;
    s = v;
}

} // namespace rv

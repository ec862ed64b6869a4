#include "ui/shell/app_icon.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// Resources compiled into a static library are dropped by the linker unless something refers
// to them; this reference keeps them. Q_INIT_RESOURCE must be used outside any namespace.
static void initUiResources()
{
    static const bool once = [] {
        Q_INIT_RESOURCE(rotavisor);
        return true;
    }();
    Q_UNUSED(once);
}

namespace rv {

QPixmap appIconPixmap(int logicalSize, double devicePixelRatio)
{
    initUiResources();
    const int side = static_cast<int>(std::ceil(logicalSize * devicePixelRatio));
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/assets/icon.svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, side, side));
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon appIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(appIconPixmap(size));
    return icon;
}

} // namespace rv

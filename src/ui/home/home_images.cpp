#include "ui/home/home_images.h"

#include <QGuiApplication>
#include <QHash>
#include <QImageReader>

#include <array>

namespace rv {

namespace home_asset {

QString modeIcon(int mode, bool selected)
{
    static const std::array<const char *, 4> names = {"ic_sudukongzhi", "ic_lijukongzhi", "ic_weizhikongzhi",
                                                      "ic_MITmoshi"};
    const auto i = static_cast<std::size_t>(qBound(0, mode, 3));
    return QStringLiteral(":/assets/") + QLatin1String(names[i])
           + (selected ? QStringLiteral("(xuanzhong)@hdpi.png") : QStringLiteral("(weixuanzhong)@hdpi.png"));
}

QString pageButtonIcon(int index)
{
    static const std::array<const char *, 4> names = {"ic_dianjicanshu", "ic_qvdongcanshu", "ic_shujuchucun",
                                                      "ic_tiaoshirizhi"};
    const auto i = static_cast<std::size_t>(qBound(0, index, 3));
    return QStringLiteral(":/assets/") + QLatin1String(names[i]) + QStringLiteral("@hdpi.png");
}

} // namespace home_asset

QPixmap homePixmap(const QString &path, QSize logicalSize)
{
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QSize device = logicalSize * ratio;
    const QString key = path + QLatin1Char('@') + QString::number(device.width()) + QLatin1Char('x')
                        + QString::number(device.height());
    static QHash<QString, QPixmap> cache;
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QImageReader reader(path);
    // Scaled while reading: an SVG is rendered at the size wanted, a bitmap is resampled once.
    reader.setScaledSize(device);
    QPixmap pixmap = QPixmap::fromImage(reader.read());
    pixmap.setDevicePixelRatio(ratio);
    cache.insert(key, pixmap);
    return pixmap;
}

} // namespace rv

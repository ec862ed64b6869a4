#include "ui/home/home_images.h"

#include "ui/instruments/instrument_assets.h"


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
    initInstrumentResources();
    return instrumentPixmap(path, logicalSize);
}

} // namespace rv

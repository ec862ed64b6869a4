/*
 * Initialises the instrument resources before every lookup, then delegates rendering to
 * instrumentPixmap.
 */
#include "ui/home/home_images.h"

#include "ui/instruments/instrument_assets.h"


namespace rv {

QPixmap homePixmap(const QString &path, QSize logicalSize)
{
    initInstrumentResources();
    return instrumentPixmap(path, logicalSize);
}

} // namespace rv

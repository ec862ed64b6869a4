#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace rv {

// The image at `path` rendered sharp at `logicalSize` (the instruments' image cache). A missing
// image gives a null pixmap, so the page still works if an asset is ever left out of the build.
QPixmap homePixmap(const QString &path, QSize logicalSize);

} // namespace rv

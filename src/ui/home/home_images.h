#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace rv {

// Resource paths of the images the home page names.
namespace home_asset {
QString modeIcon(int mode, bool selected);
QString pageButtonIcon(int index);
} // namespace home_asset

// The image at `path` rendered at `logicalSize` for the screen's pixel ratio; SVG drawings are
// rendered at that size so they stay sharp. A missing image gives a null pixmap, so the page
// still works (it draws a plain marker instead) if an asset is ever left out of the build.
QPixmap homePixmap(const QString &path, QSize logicalSize);

} // namespace rv

#pragma once

#include <QIcon>
#include <QPixmap>

namespace rv {

// Our application icon, drawn from assets/icon.svg at the size asked for, sharp at the given
// device pixel ratio (rendered at run time, so there is no bitmap to keep in step with the SVG).
QPixmap appIconPixmap(int logicalSize, double devicePixelRatio = 1.0);
// The same in the usual window-icon sizes.
QIcon appIcon();

} // namespace rv

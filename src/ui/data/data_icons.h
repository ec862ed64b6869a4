#pragma once

#include <QColor>
#include <QIcon>

namespace rv {

// The data tab's images, drawn as SVGs in white.
enum class DataIcon { Save, Document, Mail, Share, Delete };

// The image as an icon; with `disabledColour` valid, a disabled control shows it in that colour.
QIcon dataIcon(DataIcon icon, const QColor &disabledColour = QColor());

} // namespace rv

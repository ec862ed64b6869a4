#pragma once

#include "logging/debuglogger.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QIcon;
class QPainter;

namespace rv {

// How the log page shows a level: its colour and its icon (one of the white SVG glyphs the
// widget gallery shows, tinted in the colour), by the record's level letter.
struct LogLevelStyle
{
    QColor colour;
    QString icon; // resource path of the glyph
};

// "V", "D", "I", "W", "E", "WTF"; any other letter gets the person icon in white.
LogLevelStyle logLevelStyle(const QString &letter);
LogLevelStyle logLevelStyle(LogLevel level);

// The menu's entries, in order (never translated).
QString logLevelMenuText(LogLevel level);

// Draws a level icon into `box` (a square centred in it) in the style's colour.
void paintLogLevelIcon(QPainter &painter, const QRectF &box, const LogLevelStyle &style);

// A white glyph of the page (down-arrow, clear, share, a level's icon) tinted in `colour`, for a
// button or a menu entry.
QIcon logGlyphIcon(const QString &asset, const QColor &colour, int side = 24);

} // namespace rv

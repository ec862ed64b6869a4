/*
 * Maps a log level to the colour and white glyph the log page uses for it, and draws or wraps that
 * glyph tinted in the colour. `LogLevel` values go through `DebugLogger::levelLabel` to the same
 * letter table, so both overloads give the same style. `paintLogLevelIcon` draws into painter
 * boxes, and `logGlyphIcon` builds icons for buttons and menu entries.
 */
#include "ui/log/log_level_style.h"

#include "ui/instruments/instrument_assets.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace rv {

LogLevelStyle logLevelStyle(const QString &letter)
{
    using namespace instrument_asset;
    // Letters are compared exactly and case-sensitively. Anything that is not one of the six
    // strings, such as "w", falls through to white.
    if (letter == QLatin1String("V"))
        return {QColor(255, 255, 255, 77), kLogVerbose};
    if (letter == QLatin1String("D"))
        return {QColor(255, 255, 255, 138), kLogDebug};
    if (letter == QLatin1String("I"))
        return {QColor(255, 255, 255, 179), kLogInfo};
    if (letter == QLatin1String("W"))
        return {QColor::fromRgba(0xFFFFF176), kLogWarning};
    if (letter == QLatin1String("E"))
        return {QColor::fromRgba(0xFFF44336), kLogError};
    if (letter == QLatin1String("WTF"))
        return {QColor::fromRgba(0xFFB71C1C), kLogWtf};
    return {QColor(Qt::white), kLogOther};
}

LogLevelStyle logLevelStyle(LogLevel level)
{
    // A level gets its matching style only if its label is one of the letters matched above.
    return logLevelStyle(DebugLogger::levelLabel(level));
}

QString logLevelMenuText(LogLevel level)
{
    // The switch has no default case. A value outside the enum reaches the empty return below.
    switch (level) {
    case LogLevel::Verbose:
        return QStringLiteral("Verbose");
    case LogLevel::Debug:
        return QStringLiteral("Debug");
    case LogLevel::Info:
        return QStringLiteral("Info");
    case LogLevel::Warning:
        return QStringLiteral("Warning");
    case LogLevel::Error:
        return QStringLiteral("Error");
    case LogLevel::Wtf:
        return QStringLiteral("Wtf");
    }
    return {};
}

void paintLogLevelIcon(QPainter &p, const QRectF &box, const LogLevelStyle &style)
{
    // The largest whole-pixel square that fits is used. Example: a box of 20.7 by 30 gives 20, and
    // a box under 1 pixel draws nothing.
    const int side = static_cast<int>(std::floor(std::min(box.width(), box.height())));
    if (side <= 0)
        return;
    const QPixmap glyph = tintedPixmap(style.icon, QSize(side, side), style.colour);
    const QPointF topLeft(box.center().x() - side / 2.0, box.center().y() - side / 2.0);
    // The source rectangle is the whole pixmap in its own pixels, so the full glyph is scaled into
    // the side by side square.
    p.drawPixmap(QRectF(topLeft, QSizeF(side, side)), glyph, QRectF(glyph.rect()));
}

QIcon logGlyphIcon(const QString &asset, const QColor &colour, int side)
{
    // `side` is in logical pixels; the ratio 2 pixmap has twice as many device pixels.
    QIcon icon;
    // Two ratios so the icon stays sharp on scaled screens; QIcon picks the closer one.
    for (double ratio : {1.0, 2.0})
        icon.addPixmap(tintedPixmap(asset, QSize(side, side), colour, ratio));
    return icon;
}

} // namespace rv

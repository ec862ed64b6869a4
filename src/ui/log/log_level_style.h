#pragma once

#include "logging/debuglogger.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace rv {

// How the log page shows a level: its colour and its icon, by the record's level letter.
enum class LogLevelIcon { TextSnippet, Portrait, Info, Warning, Error, SecurityWarning, Person };

struct LogLevelStyle
{
    QColor colour;
    LogLevelIcon icon;
};

// "V", "D", "I", "W", "E", "WTF"; any other letter gets the person icon in white.
LogLevelStyle logLevelStyle(const QString &letter);
LogLevelStyle logLevelStyle(LogLevel level);

// The menu's entries, in order (never translated).
QString logLevelMenuText(LogLevel level);

// Draws a level icon into `box` in `colour`.
void paintLogLevelIcon(QPainter &painter, const QRectF &box, LogLevelIcon icon, const QColor &colour);

} // namespace rv

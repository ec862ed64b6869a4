#include "ui/shell/window_placement.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace rv {

int screenFor(const QList<QRect> &screens, const QRect &wanted, int fallback)
{
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect common = screens[i].intersected(wanted);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best >= 0 ? best : fallback;
}

QRect fitToScreen(const QRect &available, const QSize &wanted, std::optional<QPoint> wantedTopLeft,
                  const QSize &minimum)
{
    // The screen's area bounds everything: a window larger than it would hide its title bar or
    // its mode bar, and a frameless window cannot be dragged back by a part that is off screen.
    const int width = std::min(std::max(wanted.width(), minimum.width()), available.width());
    const int height = std::min(std::max(wanted.height(), minimum.height()), available.height());
    QRect frame(QPoint(0, 0), QSize(width, height));
    if (!wantedTopLeft) {
        frame.moveCenter(available.center());
        // An odd difference would leave the centre half a pixel off; never off the area.
        frame.moveTopLeft(QPoint(std::max(frame.left(), available.left()), std::max(frame.top(), available.top())));
        return frame;
    }
    const int x = std::clamp(wantedTopLeft->x(), available.left(), available.left() + available.width() - width);
    const int y = std::clamp(wantedTopLeft->y(), available.top(), available.top() + available.height() - height);
    frame.moveTopLeft(QPoint(x, y));
    return frame;
}

std::optional<QRect> parseWindowFrame(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

std::optional<QRect> readRememberedFrame(const QString &prefsPath)
{
    if (!QFileInfo(prefsPath).isFile())
        return std::nullopt;
    const QSettings settings(prefsPath, QSettings::IniFormat);
    return parseWindowFrame(settings.value(QLatin1String(kWindowFrameKey)).toString());
}

QString windowFrameText(const QRect &frame)
{
    return QStringLiteral("%1,%2,%3,%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

} // namespace rv

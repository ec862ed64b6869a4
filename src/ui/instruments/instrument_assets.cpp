/*
 * Maps image names to resource paths and renders those resources as pixmaps sized for a device
 * pixel ratio, optionally recoloured. Each result is cached in QPixmapCache under a key built from
 * path, size, ratio and colour. SVGs are drawn directly at device size; other images load as
 * rasters and are scaled. Every render first makes sure the compiled-in resources are registered.
 */
#include "ui/instruments/instrument_assets.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <array>
#include <cmath>

// Resources compiled into a static library are dropped by the linker unless something refers
// to them. Q_INIT_RESOURCE must be used outside any namespace.
static void initInstrumentsQrc()
{
    // A function-local static runs the registration once, even if several threads render at the
    // same time.
    static const bool once = [] {
        Q_INIT_RESOURCE(instruments);
        return true;
    }();
    Q_UNUSED(once);
}

namespace rv {

namespace instrument_asset {

QString modeImage(int mode, bool selected)
{
    static const std::array<const char *, 4> names = {"speed", "torque", "position", "mit"};
    // Out-of-range inputs are clamped: mode 7 gives the MIT image and -1 the speed image.
    const auto i = static_cast<std::size_t>(qBound(0, mode, 3));
    return QStringLiteral(":/assets/mode_") + QLatin1String(names[i])
           + (selected ? QStringLiteral("_selected.svg") : QStringLiteral(".svg"));
}

QString pageImage(int index)
{
    static const std::array<const char *, 4> names = {"motor_parameters", "drive_parameters", "data", "debug_log"};
    const auto i = static_cast<std::size_t>(qBound(0, index, 3));
    return QStringLiteral(":/assets/page_") + QLatin1String(names[i]) + QStringLiteral(".svg");
}

} // namespace instrument_asset

void initInstrumentResources()
{
    initInstrumentsQrc();
}

namespace {

double effectiveRatio(double devicePixelRatio)
{
    if (devicePixelRatio > 0)
        return devicePixelRatio;
    // Without an application object the ratio falls back to 1.
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

QString cacheKey(const QString &path, QSize size, double ratio, const QColor &colour)
{
    // Size and ratio are both in the key because the same logical size at ratio 2 is a different
    // bitmap. An invalid colour is keyed as 0.
    return QStringLiteral("rv-instr:%1:%2x%3@%4:%5")
        .arg(path)
        .arg(size.width())
        .arg(size.height())
        .arg(ratio)
        .arg(colour.isValid() ? colour.rgba() : 0u);
}

QPixmap render(const QString &path, QSize logicalSize, double ratio, const QColor &colour)
{
    initInstrumentsQrc();
    if (logicalSize.isEmpty())
        return {};
    const QString key = cacheKey(path, logicalSize, ratio, colour);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    // Rounded up so that no logical pixel is cut: 15×15 at ratio 1.5 becomes 23×23 device pixels.
    const QSize device(static_cast<int>(std::ceil(logicalSize.width() * ratio)),
                       static_cast<int>(std::ceil(logicalSize.height() * ratio)));
    QSvgRenderer renderer(path);
    QPixmap pixmap;
    if (renderer.isValid()) {
        pixmap = QPixmap(device);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(device)));
        if (colour.isValid()) {
            // SourceIn keeps the alpha the SVG drew and replaces only its colour, so just the
            // opaque pixels take the tint.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(pixmap.rect(), colour);
        }
    } else {
        QPixmap raster(path); // a raster image, should one ever be supplied
        if (raster.isNull())
            return {};
        // Rasters are never tinted, and keeping the aspect ratio can leave them short of the
        // device size on one side.
        pixmap = raster.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

QPixmap instrumentPixmap(const QString &path, QSize logicalSize, double devicePixelRatio)
{
    return render(path, logicalSize, effectiveRatio(devicePixelRatio), QColor());
}

QPixmap tintedPixmap(const QString &path, QSize logicalSize, const QColor &colour, double devicePixelRatio)
{
    return render(path, logicalSize, effectiveRatio(devicePixelRatio), colour);
}

} // namespace rv

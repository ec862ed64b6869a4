#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace rv {

// Resource paths of the images the instruments and pages draw, all our own SVG drawings.
namespace instrument_asset {
inline const QString kLightning = QStringLiteral(":/assets/ic_lightning.svg");
inline const QString kChartPause = QStringLiteral(":/assets/ic_chart_pause.svg");
inline const QString kChartResume = QStringLiteral(":/assets/ic_chart_resume.svg");
inline const QString kChartExport = QStringLiteral(":/assets/ic_chart_export.svg");
inline const QString kDownArrow = QStringLiteral(":/assets/ic_down_arrow.svg");
inline const QString kClearAll = QStringLiteral(":/assets/ic_clear_all.svg");
inline const QString kShare = QStringLiteral(":/assets/ic_share.svg");
// Log levels (white, tinted by the caller): verbose, debug, info, warning, error, wtf, other.
inline const QString kLogVerbose = QStringLiteral(":/assets/ic_log_verbose.svg");
inline const QString kLogDebug = QStringLiteral(":/assets/ic_log_debug.svg");
inline const QString kLogInfo = QStringLiteral(":/assets/ic_log_info.svg");
inline const QString kLogWarning = QStringLiteral(":/assets/ic_log_warning.svg");
inline const QString kLogError = QStringLiteral(":/assets/ic_log_error.svg");
inline const QString kLogWtf = QStringLiteral(":/assets/ic_log_wtf.svg");
inline const QString kLogOther = QStringLiteral(":/assets/ic_log_other.svg");
// The mode bar's image of a control mode (0 speed, 1 torque, 2 position, 3 MIT), selected or not.
QString modeImage(int mode, bool selected);
// The page buttons' images: 0 motor parameters, 1 drive parameters, 2 data, 3 debug log.
QString pageImage(int index);
} // namespace instrument_asset

// Makes sure the instruments' resources are linked in (they live in a static library).
void initInstrumentResources();

// The image at `path` rendered at `logicalSize` for the given device pixel ratio (1 when 0:
// the application's). SVG sources are rendered at that size, so they stay sharp at any scale;
// results are cached. A missing resource gives a null pixmap.
QPixmap instrumentPixmap(const QString &path, QSize logicalSize, double devicePixelRatio = 0);

// The same image with every opaque pixel painted in `colour` (for single-colour glyphs).
QPixmap tintedPixmap(const QString &path, QSize logicalSize, const QColor &colour,
                     double devicePixelRatio = 0);

} // namespace rv

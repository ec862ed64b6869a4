/*
 * Maps each DataIcon to an SVG in the compiled-in resource bundle and builds a QIcon from it at
 * three design sizes, 18, 20 and 24. When the colour passed in is valid, each size also gets a
 * tinted pixmap for the disabled mode. initDataResources registers the bundle before any path is
 * read, because every path points into it.
 */
#include "ui/data/data_icons.h"

#include "ui/instruments/instrument_assets.h"
#include "ui/shell/int_extension.h"

// The images are compiled into the static UI library; this keeps them from being dropped.
static void initDataResources()
{
    // A function-local static is initialised only once, so Q_INIT_RESOURCE runs on the first call
    // and later calls do nothing.
    static const bool once = [] {
        Q_INIT_RESOURCE(data);
        return true;
    }();
    Q_UNUSED(once);
}

namespace rv {

namespace {

QString pathOf(DataIcon icon)
{
    switch (icon) {
    case DataIcon::Save: return QStringLiteral(":/assets/data/save.svg");
    case DataIcon::Document: return QStringLiteral(":/assets/data/document.svg");
    case DataIcon::Mail: return QStringLiteral(":/assets/data/mail.svg");
    case DataIcon::Share: return QStringLiteral(":/assets/data/share.svg");
    case DataIcon::Delete: return QStringLiteral(":/assets/data/delete.svg");
    }
    // Only reached for a value outside the five listed cases, which gives an empty path.
    return QString();
}

} // namespace

QIcon dataIcon(DataIcon icon, const QColor &disabledColour)
{
    initDataResources();
    const QString path = pathOf(icon);
    QIcon out;
    for (int design : {18, 20, 24}) {
        const int side = qRound(px(design));
        out.addPixmap(instrumentPixmap(path, QSize(side, side)), QIcon::Normal);
        if (disabledColour.isValid())
            out.addPixmap(tintedPixmap(path, QSize(side, side), disabledColour), QIcon::Disabled);
    }
    return out;
}

} // namespace rv

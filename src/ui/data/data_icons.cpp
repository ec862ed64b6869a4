#include "ui/data/data_icons.h"

#include "ui/shell/int_extension.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// The images are compiled into the static UI library; this keeps them from being dropped.
static void initDataResources()
{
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
    return QString();
}

// The SVG drawn at `side` logical pixels, sharp on the screen's pixel ratio; with `tint` valid,
// every drawn pixel takes that colour.
QPixmap render(const QString &path, int side, const QColor &tint)
{
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int device = static_cast<int>(std::ceil(side * ratio));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer(path).render(&painter, QRectF(0, 0, device, device));
    if (tint.isValid()) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), tint);
    }
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

QIcon dataIcon(DataIcon icon, const QColor &disabledColour)
{
    initDataResources();
    const QString path = pathOf(icon);
    QIcon out;
    for (int design : {18, 20, 24}) {
        const int side = qRound(px(design));
        out.addPixmap(render(path, side, QColor()), QIcon::Normal);
        if (disabledColour.isValid())
            out.addPixmap(render(path, side, disabledColour), QIcon::Disabled);
    }
    return out;
}

} // namespace rv

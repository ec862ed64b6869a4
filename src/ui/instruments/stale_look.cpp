#include "ui/instruments/stale_look.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace rv {

namespace {

const char *const kStaleEffectName = "staleLook";

// Every pixel becomes the grey of its own lightness, drawn a third of the way towards the
// window's background: colours go, the dark background stays as it is, and white texts turn a
// readable mid grey.
class StaleEffect final : public QGraphicsEffect
{
public:
    static constexpr int kTowardsBackground = 85; // of 256
    static constexpr QRgb kBackground = 0xFF16191E;

    explicit StaleEffect(QObject *parent) : QGraphicsEffect(parent) { setObjectName(QString::fromLatin1(kStaleEffectName)); }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        if (pixmap.isNull())
            return;
        QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int k = kTowardsBackground;
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                const int a = qAlpha(p);
                const int grey = (qRed(p) * 11 + qGreen(p) * 16 + qBlue(p) * 5) / 32;
                // Premultiplied: the background's share is weighed by the pixel's own alpha.
                const auto mix = [&](int backgroundChannel) {
                    return (grey * (256 - k) + backgroundChannel * a / 255 * k) / 256;
                };
                line[x] = qRgba(mix(qRed(kBackground)), mix(qGreen(kBackground)), mix(qBlue(kBackground)), a);
            }
        }
        painter->drawImage(offset, image);
    }
};

} // namespace

void setStaleLook(QWidget *widget, bool stale)
{
    if (!widget || stale == hasStaleLook(widget))
        return;
    // Setting another effect (or none) deletes the one in place.
    widget->setGraphicsEffect(stale ? new StaleEffect(widget) : nullptr);
}

bool hasStaleLook(const QWidget *widget)
{
    const QGraphicsEffect *effect = widget ? widget->graphicsEffect() : nullptr;
    return effect && effect->objectName() == QLatin1String(kStaleEffectName);
}

} // namespace rv

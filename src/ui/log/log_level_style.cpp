#include "ui/log/log_level_style.h"

#include <QPainter>
#include <QPainterPath>

namespace rv {

LogLevelStyle logLevelStyle(const QString &letter)
{
    if (letter == QLatin1String("V"))
        return {QColor(255, 255, 255, 77), LogLevelIcon::TextSnippet};
    if (letter == QLatin1String("D"))
        return {QColor(255, 255, 255, 138), LogLevelIcon::Portrait};
    if (letter == QLatin1String("I"))
        return {QColor(255, 255, 255, 179), LogLevelIcon::Info};
    if (letter == QLatin1String("W"))
        return {QColor::fromRgba(0xFFFFF176), LogLevelIcon::Warning};
    if (letter == QLatin1String("E"))
        return {QColor::fromRgba(0xFFF44336), LogLevelIcon::Error};
    if (letter == QLatin1String("WTF"))
        return {QColor::fromRgba(0xFFB71C1C), LogLevelIcon::SecurityWarning};
    return {QColor(Qt::white), LogLevelIcon::Person};
}

LogLevelStyle logLevelStyle(LogLevel level)
{
    return logLevelStyle(DebugLogger::levelLabel(level));
}

QString logLevelMenuText(LogLevel level)
{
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

namespace {

// An exclamation mark or an "i" centred in `r`.
void mark(QPainter &p, const QRectF &r, bool info, const QColor &ink)
{
    const double w = r.width() * 0.14;
    const double cx = r.center().x();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const QRectF dot(cx - w / 2, info ? r.top() + r.height() * 0.2 : r.bottom() - r.height() * 0.3, w, w);
    const QRectF bar(cx - w / 2, info ? r.top() + r.height() * 0.42 : r.top() + r.height() * 0.22, w,
                     r.height() * 0.4);
    p.drawEllipse(dot);
    p.drawRect(bar);
}

} // namespace

void paintLogLevelIcon(QPainter &p, const QRectF &box, LogLevelIcon icon, const QColor &colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    const double line = std::max(1.0, s / 12);
    QPen pen(colour, line);
    pen.setJoinStyle(Qt::RoundJoin);
    const QColor hole(0x16, 0x19, 0x1E);
    switch (icon) {
    case LogLevelIcon::TextSnippet: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF page = r.adjusted(s * 0.18, s * 0.12, -s * 0.18, -s * 0.12);
        p.drawRoundedRect(page, s * 0.06, s * 0.06);
        for (int k = 1; k <= 3; ++k) {
            const double y = page.top() + page.height() * k / 4.0;
            p.drawLine(QPointF(page.left() + s * 0.12, y), QPointF(page.right() - s * 0.12, y));
        }
        break;
    }
    case LogLevelIcon::Portrait:
    case LogLevelIcon::Person: {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        const QRectF area = icon == LogLevelIcon::Portrait ? r.adjusted(s * 0.2, s * 0.2, -s * 0.2, -s * 0.2) : r;
        if (icon == LogLevelIcon::Portrait) {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1), s * 0.08, s * 0.08);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
        }
        const double a = area.width();
        p.drawEllipse(QRectF(area.center().x() - a * 0.18, area.top() + a * 0.12, a * 0.36, a * 0.36));
        QPainterPath body;
        body.addRoundedRect(QRectF(area.left() + a * 0.15, area.top() + a * 0.58, a * 0.7, a * 0.32), a * 0.16, a * 0.16);
        p.drawPath(body);
        break;
    }
    case LogLevelIcon::Info:
    case LogLevelIcon::Error: {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        const QRectF disc = r.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08);
        p.drawEllipse(disc);
        mark(p, disc, icon == LogLevelIcon::Info, hole);
        break;
    }
    case LogLevelIcon::Warning: {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        QPainterPath tri;
        tri.moveTo(r.center().x(), r.top() + s * 0.08);
        tri.lineTo(r.right() - s * 0.04, r.bottom() - s * 0.1);
        tri.lineTo(r.left() + s * 0.04, r.bottom() - s * 0.1);
        tri.closeSubpath();
        p.drawPath(tri);
        mark(p, r.adjusted(0, s * 0.25, 0, -s * 0.12), false, hole);
        break;
    }
    case LogLevelIcon::SecurityWarning: {
        // A phone with an exclamation mark.
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF phone = r.adjusted(s * 0.25, s * 0.06, -s * 0.25, -s * 0.06);
        p.drawRoundedRect(phone, s * 0.08, s * 0.08);
        mark(p, phone.adjusted(0, s * 0.12, 0, -s * 0.12), false, colour);
        break;
    }
    }
    p.restore();
}

} // namespace rv

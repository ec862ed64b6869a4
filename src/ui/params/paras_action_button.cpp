#include "ui/params/paras_action_button.h"

#include "ui/instruments/instrument_assets.h"
#include "ui/shell/int_extension.h"
#include "ui/shell/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace rv {

ActionButtonGeometry actionButtonGeometry(const QSizeF &size)
{
    const double side = std::min(size.width(), size.height());
    const QRectF disc((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    const double iconSide = side * 0.36;
    const QRectF icon(disc.center().x() - iconSide / 2, disc.top() + side * 0.18, iconSide, iconSide);
    const QRectF label(disc.left() + side * 0.06, icon.bottom() + side * 0.04, side * 0.88, side * 0.24);
    return {disc, icon, label};
}

ParasActionButton::ParasActionButton(const QString &iconPath, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_iconPath(iconPath)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_hold.setSingleShot(true);
    m_hold.setInterval(kLongPressMs);
    connect(&m_hold, &QTimer::timeout, this, &ParasActionButton::onHoldElapsed);
}

QSize ParasActionButton::sizeHint() const
{
    const int side = qRound(px(56));
    return {side, side};
}

void ParasActionButton::paintEvent(QPaintEvent *)
{
    const ActionButtonGeometry g = actionButtonGeometry(size());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = kPrimaryBase;
    if (isDown())
        fill = fill.darker(125);
    else if (underMouse())
        fill = fill.lighter(110);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(g.disc);

    // Rendered once per size and kept in the shared pixmap cache, not parsed again on every paint.
    const QSize iconSize(qRound(g.icon.width()), qRound(g.icon.height()));
    painter.drawPixmap(QPointF(g.icon.center().x() - iconSize.width() / 2.0, g.icon.center().y() - iconSize.height() / 2.0),
                       instrumentPixmap(m_iconPath, iconSize, devicePixelRatioF()));

    QFont font = painter.font();
    font.setPixelSize(std::max(8, qRound(g.label.height() * 0.72)));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString label = QFontMetrics(font).elidedText(text(), Qt::ElideRight, qRound(g.label.width()));
    painter.drawText(g.label, Qt::AlignHCenter | Qt::AlignTop, label);
}

bool ParasActionButton::hitButton(const QPoint &pos) const
{
    const QRectF disc = actionButtonGeometry(size()).disc;
    const QPointF d = QPointF(pos) - disc.center();
    return d.x() * d.x() + d.y() * d.y() <= (disc.width() / 2) * (disc.width() / 2);
}

void ParasActionButton::mousePressEvent(QMouseEvent *event)
{
    m_longPressed = false;
    QAbstractButton::mousePressEvent(event);
    if (m_longPressEnabled && isDown())
        m_hold.start();
}

void ParasActionButton::mouseReleaseEvent(QMouseEvent *event)
{
    m_hold.stop();
    if (m_longPressed && event->button() == Qt::LeftButton) {
        // The hold already acted; this release ends it and is not a tap. With the button no
        // longer down, the base class only clears its pressed state and clicks nothing.
        m_longPressed = false;
        QAbstractButton::mouseReleaseEvent(event);
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void ParasActionButton::mouseMoveEvent(QMouseEvent *event)
{
    // After a long press the button stays up until the release, wherever the pointer goes.
    if (m_longPressed) {
        event->accept();
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
}

void ParasActionButton::onHoldElapsed()
{
    if (!isDown())
        return;
    m_longPressed = true;
    // Up at once: whatever the long press opens (a modal question) may take the release.
    setDown(false);
    emit longPressed();
}

} // namespace rv

/*
 * SideDrawer is an overlay the size of its parent. It slides a child panel by animating its reveal
 * property from 0 to 1 or back, and each step repositions the panel in place() and repaints the
 * dimming. open and close restart the animation from the current reveal. The drawer hides only
 * when a closing slide finishes, and a filter on the parent keeps it the parent's size. EdgeSwipe
 * filters the mouse events of the whole application and tracks a press near either edge of its
 * area. Once the drag moves inwards far enough, and more across than up or down, it calls that
 * side's opener and consumes the rest of the drag.
 */
#include "ui/home/side_drawer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace rv {

const QColor SideDrawer::kPanelColour = QColor::fromRgba(0xFF16191E);

SideDrawer::SideDrawer(Side side, QWidget *parent) : QWidget(parent), m_side(side), m_panel(new QWidget(this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_panel->setAutoFillBackground(true);
    QPalette pal = m_panel->palette();
    pal.setColor(QPalette::Window, kPanelColour);
    m_panel->setPalette(pal);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The animation writes the reveal Q_PROPERTY, so every frame goes through setReveal.
    m_slide.setTargetObject(this);
    m_slide.setPropertyName("reveal");
    m_slide.setDuration(kSlideMs);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    // The check is on m_open, so if open() is called during a close the drawer stays shown when
    // that slide ends.
    connect(&m_slide, &QPropertyAnimation::finished, this, [this] {
        if (!m_open)
            hide();
    });
    // The parent must not be null: it is dereferenced here to follow its resizes.
    parent->installEventFilter(this);
    hide();
}

void SideDrawer::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    if (m_content) {
        m_panel->layout()->removeWidget(m_content);
        // The old content is deleted through deleteLater, so it still exists until control returns
        // to the event loop.
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        m_panel->layout()->addWidget(content);
}

void SideDrawer::setPanelWidth(int width)
{
    m_panelWidth = width;
    place();
}

void SideDrawer::open()
{
    if (m_open)
        return;
    m_open = true;
    // The drawer first covers the parent, then goes on top of its siblings, and takes focus so
    // Escape reaches keyPressEvent.
    setGeometry(parentWidget()->rect());
    show();
    raise();
    setFocus();
    m_slide.stop();
    // Starting from the current reveal lets a reopen during a close continue from where the panel
    // is. The duration stays 220 ms whatever the distance.
    m_slide.setStartValue(m_reveal);
    m_slide.setEndValue(1.0);
    m_slide.start();
    emit opened();
}

void SideDrawer::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_slide.stop();
    m_slide.setStartValue(m_reveal);
    m_slide.setEndValue(0.0);
    m_slide.start();
    emit closed();
}

void SideDrawer::setReveal(double reveal)
{
    m_reveal = reveal;
    place();
    update();
}

void SideDrawer::place()
{
    if (!parentWidget())
        return;
    // The panel is never wider than the parent. For example, with a width of 304 and a reveal of
    // 0.25, hidden is 228: a left panel sits at x = -228 and shows 76 pixels, while a right one
    // sits at width() - 76.
    const int w = std::min(m_panelWidth, parentWidget()->width());
    const int h = height();
    const int hidden = static_cast<int>(std::lround(w * (1 - m_reveal)));
    const int x = m_side == Side::Left ? -hidden : width() - w + hidden;
    m_panel->setGeometry(x, 0, w, h);
}

void SideDrawer::paintEvent(QPaintEvent *)
{
    // The page behind is dimmed in step with the panel's slide.
    QPainter p(this);
    // The alpha goes from 0 when closed to 138 when fully open, for example 69 halfway.
    p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(138 * m_reveal)));
}

void SideDrawer::mousePressEvent(QMouseEvent *event)
{
    // Presses inside the panel's rectangle that end up here do not close the drawer; only the
    // dimmed part does.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
}

void SideDrawer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

bool SideDrawer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    // Resizes are only observed, never consumed.
    return QWidget::eventFilter(watched, event);
}

EdgeSwipe::EdgeSwipe(QWidget *area, std::function<void()> openLeft, std::function<void()> openRight,
                     std::function<bool()> blocked)
    : QObject(area), m_area(area), m_openLeft(std::move(openLeft)), m_openRight(std::move(openRight)),
      m_blocked(std::move(blocked))
{
    // The filter is on the application because the gauges and charts under the finger accept the
    // press themselves, and the area would not see the drag otherwise.
    qApp->installEventFilter(this);
}

EdgeSwipe::~EdgeSwipe()
{
    // qApp may already be gone when the swipe is destroyed late in shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool EdgeSwipe::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Only events of the area or its descendants are looked at, and everything else passes
    // untouched.
    if (!widget || !m_area || !(widget == m_area || m_area->isAncestorOf(widget)))
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Mapping from the global position gives area coordinates, whichever descendant received the
    // event.
    const QPoint pos = m_area->mapFromGlobal(mouse->globalPosition().toPoint());

    switch (type) {
    case QEvent::MouseButtonPress:
        // A press the first widget ignores reaches its parent next: the last one seen holds it.
        m_holder = widget;
        // Every press resets the tracking, including one that is then rejected as non-left,
        // outside the area, or blocked.
        m_track = Track::None;
        if (mouse->button() != Qt::LeftButton || !m_area->rect().contains(pos) || (m_blocked && m_blocked()))
            return false;
        // The left edge is tested first, so in an area narrower than 200 pixels the overlapping
        // middle counts as left.
        if (pos.x() < kEdgeWidth)
            m_track = Track::Left;
        else if (pos.x() >= m_area->width() - kEdgeWidth)
            m_track = Track::Right;
        m_start = pos;
        return false;
    case QEvent::MouseMove: {
        // Once the drag has been taken over, every move is consumed until the release.
        if (m_track == Track::Swallow)
            return true;
        if (m_track == Track::None || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const int dx = pos.x() - m_start.x();
        const int dy = pos.y() - m_start.y();
        // For example, on a left track with a start at x = 30, reaching x = 75 gives dx = 45,
        // which triggers if |dy| is at most 45. A right track needs dx of -40 or less.
        const bool inwards = m_track == Track::Left ? dx >= kTriggerDistance : -dx >= kTriggerDistance;
        if (!inwards || std::abs(dy) > std::abs(dx))
            return false;
        const Track side = m_track;
        // The rest of this drag belongs to the drawer: the widget under it must not take it as a
        // tap or a drag of its own.
        m_track = Track::Swallow;
        takeOverPress();
        if (side == Track::Left && m_openLeft)
            m_openLeft();
        else if (side == Track::Right && m_openRight)
            m_openRight();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const bool swallow = m_track == Track::Swallow;
        m_track = Track::None;
        // A release is consumed only after a takeover; the tracking is reset either way.
        return swallow;
    }
    default:
        return false;
    }
}

void EdgeSwipe::takeOverPress()
{
    QWidget *holder = m_holder;
    // The holder is cleared first, so a second takeover within the same press sends nothing.
    m_holder = nullptr;
    if (!holder)
        return;
    QEvent lost(QEvent::UngrabMouse);
    // The event is delivered at once, before the opener runs.
    QCoreApplication::sendEvent(holder, &lost);
    // A button would otherwise stay drawn pressed until the next press.
    if (auto *button = qobject_cast<QAbstractButton *>(holder))
        button->setDown(false);
}

} // namespace rv

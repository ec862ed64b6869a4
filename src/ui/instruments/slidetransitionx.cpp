#include "ui/instruments/slidetransitionx.h"

#include <cmath>

namespace rv {

SlideTransitionX::SlideTransitionX(QWidget *parent)
    : QWidget(parent)
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(kDurationMs);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { place(v.toDouble()); });
    connect(&m_animation, &QVariantAnimation::finished, this, &SlideTransitionX::finish);
}

SlideTransitionX::Offsets SlideTransitionX::offsetsAt(double t, double width)
{
    // The entering child slides from one width right of its place; the leaving one runs the same
    // slide backwards with the direction flipped, so it exits to the left.
    return {(1.0 - t) * width, -t * width};
}

void SlideTransitionX::setChild(QWidget *child)
{
    if (child == m_current)
        return;
    if (isAnimating()) {
        m_animation.stop();
        finish(); // the child that was leaving is gone at once
    }
    m_outgoing = m_current;
    m_current = child;
    if (!child) {
        finish();
        return;
    }
    if (child->parentWidget() != this)
        child->setParent(this);
    child->resize(size());
    child->show();
    child->raise();
    if (!m_outgoing) {
        place(1.0);
        return;
    }
    place(0.0);
    m_animation.start();
}

void SlideTransitionX::place(double t)
{
    const Offsets o = offsetsAt(t, width());
    if (m_current)
        m_current->move(static_cast<int>(std::lround(o.incoming)), 0);
    if (m_outgoing)
        m_outgoing->move(static_cast<int>(std::lround(o.outgoing)), 0);
}

void SlideTransitionX::finish()
{
    QWidget *left = m_outgoing;
    m_outgoing = nullptr;
    if (left) {
        left->hide();
        left->move(0, 0);
    }
    if (m_current)
        m_current->move(0, 0);
    if (left)
        emit childLeft(left);
}

void SlideTransitionX::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (QWidget *w : {m_current.data(), m_outgoing.data()})
        if (w)
            w->resize(size());
    place(isAnimating() ? m_animation.currentValue().toDouble() : 1.0);
}

} // namespace rv

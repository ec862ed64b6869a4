#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace rv {

// Swaps one child for another by sliding: the new child enters from the right while the old one
// leaves to the left, over 500 ms. The children fill the transition's area; the one that left is
// hidden, not deleted (its owner may show it again), and handed over by childLeft() so that an
// owner with no use for it can delete it.
class SlideTransitionX : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDurationMs = 500;

    explicit SlideTransitionX(QWidget *parent = nullptr);

    // Shows `child` (made a child of this widget). The first child appears at once; the same
    // child again does nothing.
    void setChild(QWidget *child);
    QWidget *child() const { return m_current; }
    QWidget *outgoing() const { return m_outgoing; }
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }
    // The slide's animation; tests set its current time to look at one frame.
    QVariantAnimation *animation() { return &m_animation; }

    // Horizontal positions at animation progress t (0..1) for an area `width` wide: the entering
    // child moves from +width to 0, the leaving one from 0 to -width.
    struct Offsets
    {
        double incoming;
        double outgoing;
    };
    static Offsets offsetsAt(double t, double width);

signals:
    // `child` has slid out (or was cut short by the next change) and is now hidden.
    void childLeft(QWidget *child);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(double t);
    void finish();

    QPointer<QWidget> m_current;
    QPointer<QWidget> m_outgoing;
    QVariantAnimation m_animation;
};

} // namespace rv

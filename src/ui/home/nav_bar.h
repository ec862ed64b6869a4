#pragma once

#include "common/localizations.h"

#include <QPainterPath>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>

namespace rv {

// Where everything of the curved mode bar goes, for a bar of `size` whose bubble sits over item
// position `position` (0..3; fractional while it glides from one item to another).
struct NavBarGeometry
{
    static constexpr int kItems = 4;

    QRectF barRect;                      // the flat bar under the bubble's rise
    QPainterPath bar;                    // the bar with its dip under the bubble
    QPointF bubbleCentre;
    double bubbleRadius = 0;
    std::array<QRectF, kItems> iconRects;  // each item's icon in the bar
    std::array<QRectF, kItems> labelRects; // each item's label under its icon
    QRectF bubbleIconRect;               // the selected item's icon inside the bubble
};

// `barHeight` is the bar's own height; the widget is taller by the bubble's rise.
NavBarGeometry navBarGeometry(const QSizeF &size, double barHeight, double position, double iconWidth,
                              double labelHeight);

// The bottom bar that switches between the four control modes: a dark bar with a dip in which a
// round bubble holds the selected mode's icon, gliding to a newly chosen item. Tapping another
// item selects it and calls the tap callback with its index; tapping the selected one does
// nothing.
class MyNavBar : public QWidget
{
    Q_OBJECT

public:
    static const QColor kBarColour;
    static const QColor kBubbleColour;
    static constexpr int kGlideMs = 300;

    MyNavBar(const UiContext &ui, std::function<void(int)> onTap, QWidget *parent = nullptr);

    int selectedIndex() const { return m_selected; }
    // Selects without calling back (the page's mode and the bar stay in step).
    void setSelectedIndex(int index);
    // The item under a point of the widget, -1 outside the items.
    int itemAt(const QPointF &point) const;
    // The bar height: 50 design pixels, at most 75 logical pixels.
    static double barHeight();
    NavBarGeometry geometryNow() const;
    QString label(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    UiContext m_ui;
    std::function<void(int)> m_onTap;
    int m_selected = 0;
    double m_position = 0; // where the bubble is drawn
    QVariantAnimation m_glide;
};

} // namespace rv

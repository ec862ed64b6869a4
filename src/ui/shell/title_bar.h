#pragma once

#include "common/localizations.h"

#include <QPoint>
#include <QWidget>

class QLabel;

namespace rv {

class WindowButtons;

// The empty stretch of the title bar by which the user moves our frameless window. The
// desktop's own move is asked for first (it snaps and works across screens); where the
// platform offers none we follow the mouse ourselves. A double click maximises or restores.
class DragArea : public QWidget
{
    Q_OBJECT

public:
    explicit DragArea(QWidget *parent = nullptr);

    // True while we are moving the window by hand (the platform declined to move it).
    bool isManualDragging() const { return m_manual; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool m_manual = false;
    QPoint m_pressGlobal;
    QPoint m_windowStart;
};

// Our icon, the product name in the UI language, the drag area, and the window buttons.
class TitleBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 32;
    static constexpr int kIconSize = 20;

    explicit TitleBar(const UiContext &ui, QWidget *parent = nullptr);

    QLabel *iconLabel() const { return m_icon; }
    QLabel *titleLabel() const { return m_title; }
    DragArea *dragArea() const { return m_drag; }
    WindowButtons *windowButtons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_icon;
    QLabel *m_title;
    DragArea *m_drag;
    WindowButtons *m_buttons;
};

} // namespace rv

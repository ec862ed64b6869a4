#pragma once

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <functional>

namespace rv {

// A drawer over the home page: a panel that slides in from the left or right edge over a dimmed
// page. A click on the dimmed part or Escape closes it. The drawer covers its parent entirely
// while open and is hidden while closed.
class SideDrawer : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double reveal READ reveal WRITE setReveal)

public:
    enum class Side { Left, Right };
    static constexpr int kSlideMs = 220;
    static const QColor kPanelColour;

    SideDrawer(Side side, QWidget *parent);

    Side side() const { return m_side; }
    // The panel's content; the drawer takes it over. A null content leaves the panel empty.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    QWidget *panel() const { return m_panel; }
    void setPanelWidth(int width);
    int panelWidth() const { return m_panelWidth; }

    bool isOpen() const { return m_open; }
    void open();
    void close();

    double reveal() const { return m_reveal; }
    void setReveal(double reveal);

signals:
    void opened();
    void closed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    Side m_side;
    QWidget *m_panel;
    QPointer<QWidget> m_content;
    int m_panelWidth = 304;
    bool m_open = false;
    double m_reveal = 0; // 0 closed .. 1 fully shown
    QPropertyAnimation m_slide;
};

// Opens a drawer when a drag starts within `edgeWidth` pixels of the left or right edge of
// `area` and moves inwards. Watches the whole application's mouse events, because the widgets
// under the finger (gauges, charts) take the press themselves. When the swipe takes the drag
// over, the widget holding the press is told it lost the mouse (QEvent::UngrabMouse): it gets
// neither the rest of the drag nor the release, so it must drop its gesture.
class EdgeSwipe : public QObject
{
    Q_OBJECT

public:
    static constexpr int kEdgeWidth = 100;
    static constexpr int kTriggerDistance = 40;

    // `openLeft` / `openRight` open the drawer of that side; `blocked` says whether a swipe
    // is not wanted just now (a drawer is already open).
    EdgeSwipe(QWidget *area, std::function<void()> openLeft, std::function<void()> openRight,
              std::function<bool()> blocked);
    ~EdgeSwipe() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Track { None, Left, Right, Swallow };

    void takeOverPress();

    QPointer<QWidget> m_area;
    std::function<void()> m_openLeft;
    std::function<void()> m_openRight;
    std::function<bool()> m_blocked;
    Track m_track = Track::None;
    QPoint m_start;
    QPointer<QWidget> m_holder; // the widget the last press went to
};

} // namespace rv

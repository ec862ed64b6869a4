/*
 * Builds the frameless window's title bar: a row of icon, title, drag area and window buttons over
 * a translucent grey. It also moves the window from the drag area. A left press first asks the
 * platform to move the window. Only if the platform refuses does the press record the cursor and
 * window positions that later moves offset from. That manual drag lasts until the left button is
 * released or a double click toggles maximised.
 */
#include "ui/shell/title_bar.h"

#include "ui/shell/app_icon.h"
#include "ui/shell/int_extension.h"
#include "ui/shell/theme.h"
#include "ui/shell/window_buttons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>

namespace rv {

namespace {
const QColor kTitleBarBackground = QColor::fromRgba(0x5F323232);
const QColor kTitleText(255, 255, 255, 179);
} // namespace

DragArea::DragArea(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void DragArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    QWindow *handle = window()->windowHandle();
    // When the platform accepts the move, m_manual stays false, so mouseMoveEvent passes the
    // events on instead of moving the window itself.
    if (handle && handle->startSystemMove())
        return;
    m_manual = true;
    m_pressGlobal = event->globalPosition().toPoint();
    m_windowStart = window()->pos();
}

void DragArea::mouseMoveEvent(QMouseEvent *event)
{
    if (m_manual && (event->buttons() & Qt::LeftButton)) {
        // The new position is the start position plus the cursor's travel since the press.
        // Example: pressed at (100, 10) with the window at (300, 200), a cursor at (140, 25) puts
        // the window at (340, 215).
        window()->move(m_windowStart + (event->globalPosition().toPoint() - m_pressGlobal));
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void DragArea::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left button ends a manual drag; every release still reaches the base class.
    if (event->button() == Qt::LeftButton)
        m_manual = false;
    QWidget::mouseReleaseEvent(event);
}

void DragArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // A double click also ends any manual drag, so the maximise toggle is not followed by a stray
    // move.
    m_manual = false;
    QWidget *w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
    event->accept();
}

TitleBar::TitleBar(const UiContext &ui, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kHeight);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSize, kIconSize);
    // Rendered at the application's pixel ratio so the 20-pixel icon stays sharp on high-density
    // screens.
    m_icon->setPixmap(appIconPixmap(kIconSize, qApp->devicePixelRatio()));

    m_title = new QLabel(ui.toLocal(QStringLiteral("旋镜")), this);
    // The design names Microsoft YaHei; elsewhere the UI's own families (Noto CJK) stand in.
    QFont titleFont = font();
    titleFont.setFamilies(QStringList{QStringLiteral("Microsoft YaHei"), QStringLiteral("微软雅黑")}
                          + uiFontFamilies(ui.isChinese()));
    // The design's 12 pixels are scaled and rounded to a whole pixel size.
    titleFont.setPixelSize(static_cast<int>(std::lround(px(12))));
    m_title->setFont(titleFont);
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, kTitleText);
    m_title->setPalette(pal);

    m_drag = new DragArea(this);
    m_buttons = new WindowButtons(ui, this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(5, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_icon);
    row->addSpacing(5);
    row->addWidget(m_title);
    row->addWidget(m_drag, 1);
    row->addWidget(m_buttons);
}

void TitleBar::paintEvent(QPaintEvent *)
{
    // Only the background is painted; the child widgets draw over it.
    QPainter(this).fillRect(rect(), kTitleBarBackground);
}

} // namespace rv

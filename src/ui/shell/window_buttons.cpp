/*
 * Draws and wires the title-bar buttons of the frameless window. Each WindowButton picks its fill
 * and glyph colours from two states: whether it is pressed, and otherwise its own hover flag,
 * which enter and leave events keep up to date. WindowButtons places minimise, maximise/restore
 * and close in a row and makes them act on the top-level window. The maximise glyph follows the
 * window's state in two ways: toggleMaximized sets it, and so does an event filter on the window,
 * installed on the first show.
 */
#include "ui/shell/window_buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace rv {

namespace {
const QColor kTransparent(0, 0, 0, 0);
const QColor kIconDim(255, 255, 255, 179);
const QColor kIconBright(255, 255, 255);
constexpr int kGlyphSize = 10;
} // namespace

WindowButtonColors buttonColors()
{
    // The hover and pressed washes are white at alpha 26 and 51 of 255. The icon goes from alpha
    // 179 to fully opaque white on hover or press.
    return {kTransparent, QColor(255, 255, 255, 26), QColor(255, 255, 255, 51),
            kIconDim, kIconBright, kIconBright};
}

WindowButtonColors closeButtonColors()
{
    return {kTransparent, QColor::fromRgba(0xFFD32F2F), QColor::fromRgba(0xFFB71C1C),
            kIconDim, kIconBright, kIconBright};
}

WindowButton::WindowButton(Glyph glyph, const WindowButtonColors &colors, QWidget *parent)
    : QAbstractButton(parent), m_glyph(glyph), m_colors(colors)
{
    // A fixed size makes the row exactly three buttons wide. NoFocus stops a click from taking
    // keyboard focus away from the page.
    setFixedSize(kSize);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void WindowButton::setGlyph(Glyph glyph)
{
    // Returning early for an unchanged glyph avoids a repaint each time syncMaximizeGlyph runs
    // without a real state change.
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
}

QColor WindowButton::backgroundColor() const
{
    // Pressed beats hovered: while the button is down it shows the mouseDown colours whatever
    // m_hovered says.
    if (isDown())
        return m_colors.mouseDown;
    return m_hovered ? m_colors.mouseOver : m_colors.normal;
}

QColor WindowButton::iconColor() const
{
    if (isDown())
        return m_colors.iconMouseDown;
    return m_hovered ? m_colors.iconMouseOver : m_colors.iconNormal;
}

void WindowButton::enterEvent(QEnterEvent *event)
{
    // Only m_hovered changes here. update() repaints with the new colours, and the base handler
    // still runs.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void WindowButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void WindowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The fill covers the whole button, so the transparent normal colour shows whatever lies
    // behind it.
    p.fillRect(rect(), backgroundColor());
    drawGlyph(p);
}

void WindowButton::drawGlyph(QPainter &p) const
{
    // Glyph lines are one device-independent pixel wide, centred on the button; the close cross
    // is antialiased, the square shapes are not (they would blur).
    const QRectF box((width() - kGlyphSize) / 2.0, (height() - kGlyphSize) / 2.0, kGlyphSize, kGlyphSize);
    QPen pen(iconColor(), 1.0);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (m_glyph) {
    case Glyph::Minimise: {
        // Adding +0.5 centres the one-pixel line on a pixel row. With a 46×32 button the box is at
        // (18,11), so the line runs at y = 16.5.
        const double y = box.center().y() + 0.5;
        p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
        break;
    }
    case Glyph::Maximise:
        // A half-pixel inset keeps the outline inside the box's pixels: the 10×10 box at (18,11)
        // becomes a 9×9 outline from (18.5,11.5).
        p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    case Glyph::Restore: {
        // Two overlapping windows: the front one whole, the back one peeking out above right.
        const QRectF front = box.adjusted(0.5, 2.5, -2.5, -0.5);
        p.drawRect(front);
        // These four lines draw only the visible edges of the back window: up from the front
        // window's top, across, down the right side, and back to the front window's right edge, 2
        // pixels above its bottom.
        p.drawLine(QPointF(box.left() + 2.5, front.top()), QPointF(box.left() + 2.5, box.top() + 0.5));
        p.drawLine(QPointF(box.left() + 2.5, box.top() + 0.5), QPointF(box.right() - 0.5, box.top() + 0.5));
        p.drawLine(QPointF(box.right() - 0.5, box.top() + 0.5), QPointF(box.right() - 0.5, front.bottom() - 2));
        p.drawLine(QPointF(box.right() - 0.5, front.bottom() - 2), QPointF(front.right(), front.bottom() - 2));
        break;
    }
    case Glyph::Close:
        // The hint lasts only as long as this painter, which is local to paintEvent, so the square
        // glyphs in later paints stay sharp.
        p.setRenderHint(QPainter::Antialiasing);
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
        break;
    }
}

WindowButtons::WindowButtons(const UiContext &ui, QWidget *parent) : QWidget(parent)
{
    // Minimise and maximise share the faint colours; close gets its own set.
    m_minimize = new WindowButton(WindowButton::Glyph::Minimise, buttonColors(), this);
    m_maximize = new WindowButton(WindowButton::Glyph::Maximise, buttonColors(), this);
    m_close = new WindowButton(WindowButton::Glyph::Close, closeButtonColors(), this);
    m_minimize->setToolTip(ui.toLocal(QStringLiteral("最小化")));
    m_maximize->setToolTip(ui.toLocal(QStringLiteral("最大化")));
    m_close->setToolTip(ui.toLocal(QStringLiteral("关闭")));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_minimize);
    row->addWidget(m_maximize);
    row->addWidget(m_close);

    // Each action uses window(), the top-level widget the row sits in, not a stored pointer.
    connect(m_minimize, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(m_maximize, &QAbstractButton::clicked, this, &WindowButtons::toggleMaximized);
    connect(m_close, &QAbstractButton::clicked, this, [this] { window()->close(); });
}

void WindowButtons::toggleMaximized()
{
    QWidget *w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
    // The glyph is set at once. The filter's WindowStateChange sets it again, and setGlyph ignores
    // that as unchanged.
    syncMaximizeGlyph();
}

void WindowButtons::syncMaximizeGlyph()
{
    m_maximize->setGlyph(window()->isMaximized() ? WindowButton::Glyph::Restore
                                                 : WindowButton::Glyph::Maximise);
}

void WindowButtons::showEvent(QShowEvent *event)
{
    // The top-level window is only known once we are placed in it; watch it for state changes
    // made elsewhere (double-click on the title, the desktop's own shortcuts).
    if (window() != m_watchedWindow) {
        // When the row moves to another top-level window, the filter comes off the old one, so
        // eventFilter only sees the current window. QPointer is null if the old window was
        // deleted.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // Syncing on each show catches state changes made before the filter was installed.
    syncMaximizeGlyph();
    QWidget::showEvent(event);
}

bool WindowButtons::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        syncMaximizeGlyph();
    // The event passes on unfiltered, so the window still handles its own state change.
    return QWidget::eventFilter(watched, event);
}

} // namespace rv

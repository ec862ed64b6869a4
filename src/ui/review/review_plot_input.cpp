// The review plot's gestures: drags, clicks, the wheel, pinches and the legend's menu, each
// turned into a change of the viewport or a request to the page.
#include "ui/review/review_plot.h"

#include <QApplication>
#include <QGestureEvent>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QRubberBand>

#include <algorithm>
#include <cmath>

namespace rv {

int ReviewPlot::legendSeriesAt(const QPoint &pos) const
{
    // Checks each legend's outer rect first, then each entry. The entry's plottable is then mapped
    // back to its series by searching m_graphs.
    for (QCPLegend *legend : m_legends) {
        if (!legend->outerRect().contains(pos))
            continue;
        for (int i = 0; i < legend->itemCount(); ++i) {
            auto *entry = qobject_cast<QCPPlottableLegendItem *>(legend->item(i));
            if (!entry || !entry->outerRect().contains(pos))
                continue;
            for (std::size_t s = 0; s < m_graphs.size(); ++s)
                if (m_graphs[s] && m_graphs[s] == entry->plottable())
                    return static_cast<int>(s);
        }
    }
    return -1;
}

void ReviewPlot::showMoveMenu(int series, const QPoint &globalPos)
{
    // The menu deletes itself once closed. popup returns at once, and a chosen action emits
    // moveRequested later.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int current = m_grouping.chartOf(series);
    for (int c = 0; c < kCharts; ++c) {
        QAction *action = menu->addAction(m_ui.toLocal(QStringLiteral("移到图表 ")) + QString::number(c + 1));
        // The entry for the series' current chart is disabled.
        action->setEnabled(c != current);
        connect(action, &QAction::triggered, this, [this, series, c] { emit moveRequested(series, c); });
    }
    menu->popup(globalPos);
}

QRect ReviewPlot::selectionRect(int x1, int x2) const
{
    // The band covers every chart, from the top of the first to the bottom of the last.
    const int top = m_rects[0]->top();
    const int bottom = m_rects[kCharts - 1]->bottom();
    return QRect(QPoint(std::min(x1, x2), top), QPoint(std::max(x1, x2), bottom));
}

void ReviewPlot::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    const QPoint pos = event->position().toPoint();
    // A press on a legend entry opens the move menu before any click or drag handling, even with
    // no recording loaded.
    const int series = legendSeriesAt(pos);
    if (series >= 0) {
        showMoveMenu(series, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (!m_loaded) {
        event->ignore();
        return;
    }
    // Right button, or Shift with the left button, selects a range. A plain left press pans. Any
    // other button leaves Press::None, which the release ignores.
    const bool select = event->button() == Qt::RightButton
                        || (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ShiftModifier));
    m_press = select ? Press::Select : event->button() == Qt::LeftButton ? Press::Pan : Press::None;
    m_moved = false;
    // Remembers a selecting press, so that a release without movement places cursor B instead of
    // A.
    m_secondCursor = select;
    m_pressPos = pos;
    // Pan offsets are measured from the range at the press, so a drag does not accumulate
    // rounding.
    m_pressFrom = m_viewport.from();
    m_pressTo = m_viewport.to();
    event->accept();
}

void ReviewPlot::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The hover position is clamped to rows 0 through rows - 1.
    if (m_loaded && m_rects[0]->left() <= pos.x() && pos.x() <= m_rects[0]->right())
        emit hovered(std::clamp(sampleAtX(pos.x()), 0.0, static_cast<double>(std::max<qint64>(0, m_viewport.rows() - 1))));
    else
        emit hovered(std::nullopt);
    if (m_press == Press::None)
        return;
    // Until the pointer passes the drag distance, the press still counts as a click.
    if (!m_moved && (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_moved = true;
    if (m_press == Press::Pan) {
        // Example: 1,000 samples shown over 500 px is 2 samples per pixel, so a drag 50 px to the
        // right moves the range 100 samples earlier.
        const double perPixel = (m_pressTo - m_pressFrom) / std::max(1, m_rects[0]->width());
        const double shift = (pos.x() - m_pressPos.x()) * perPixel;
        m_viewport.setRange(m_pressFrom - shift, m_pressTo - shift);
        emit viewportEdited();
    } else {
        m_band->setGeometry(selectionRect(m_pressPos.x(), pos.x()));
        m_band->show();
    }
}

void ReviewPlot::mouseReleaseEvent(QMouseEvent *event)
{
    const Press press = m_press;
    m_press = Press::None;
    m_band->hide();
    if (press == Press::None)
        return;
    const QPoint pos = event->position().toPoint();
    if (!m_moved) {
        // A press without movement places a cursor on the nearest row, clamped to the run.
        const double sample = std::clamp(sampleAtX(pos.x()), 0.0, static_cast<double>(std::max<qint64>(0, m_viewport.rows() - 1)));
        emit cursorPlaced(m_secondCursor ? 1 : 0, std::llround(sample));
        return;
    }
    if (press == Press::Select) {
        // Pixels are ordered first, so a drag in either direction gives from before to.
        const double a = sampleAtX(std::min(m_pressPos.x(), pos.x()));
        const double b = sampleAtX(std::max(m_pressPos.x(), pos.x()));
        m_viewport.setRange(a, b);
        emit viewportEdited();
    }
}

void ReviewPlot::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on a legend entry does nothing here, because the press has already opened the
    // menu.
    if (m_loaded && legendSeriesAt(event->position().toPoint()) < 0) {
        m_viewport.showAll();
        emit viewportEdited();
    }
    event->accept();
}

void ReviewPlot::zoomAt(double x, double factor)
{
    // Rejects NaN and non-positive factors through !(factor > 0), and skips a factor of 1.
    if (!m_loaded || !(factor > 0) || factor == 1.0)
        return;
    m_viewport.zoomAt(sampleAtX(x), factor);
    emit viewportEdited();
}

void ReviewPlot::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // One wheel notch is 120 units, so a delta of 240 zooms by kZoomStep squared.
    if (delta.y() != 0)
        zoomAt(event->position().x(), std::pow(ReviewViewport::kZoomStep, delta.y() / 120.0));
    else if (delta.x() != 0 && m_loaded) {
        // A sideways wheel or a two-finger swipe pans.
        m_viewport.panBy(-delta.x() / 120.0 * ReviewViewport::kPanStep * m_viewport.span());
        emit viewportEdited();
    }
    event->accept();
}

void ReviewPlot::leaveEvent(QEvent *event)
{
    emit hovered(std::nullopt);
    QCustomPlot::leaveEvent(event);
}

bool ReviewPlot::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        // gesture() returns null when the event holds no pinch, and other gestures fall through.
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags().testFlag(QPinchGesture::ScaleFactorChanged))
                zoomAt(mapFromGlobal(pinch->centerPoint().toPoint()).x(), pinch->scaleFactor());
            gestures->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *native = static_cast<QNativeGestureEvent *>(event);
        if (native->gestureType() == Qt::ZoomNativeGesture) {
            // The native value is a relative change. Example: 0.1 becomes a factor of 1.1.
            zoomAt(native->position().x(), 1.0 + native->value());
            return true;
        }
    }
    return QCustomPlot::event(event);
}

} // namespace rv

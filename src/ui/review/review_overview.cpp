/*
 * Draws one recording series over the whole run as a thin min/max strip, and marks on it the range
 * the shared viewport shows. setRecording stores the recording and a checked series index.
 * computeColumns then asks that series' pyramid for one min/max column per pixel of the current
 * width, plus the overall range; resizeEvent repeats this whenever the width changes. paintEvent
 * scales each column between the overall extremes and overlays markedRange, which maps the
 * viewport's from/to rows onto the width. centreAt moves the viewport's centre under the pointer,
 * keeps its span, and emits viewportEdited so the charts can follow.
 */
#include "ui/review/review_overview.h"

#include "ui/instruments/timelinechart.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace rv {

namespace {
const QColor kBackground = QColor::fromRgba(0xFF101317);
const QColor kMarkFill(47, 144, 255, 60);
const QColor kMarkEdge(47, 144, 255, 220);
} // namespace

ReviewOverview::ReviewOverview(ReviewViewport &viewport, QWidget *parent)
    : QWidget(parent)
    , m_viewport(viewport)
{
    setMinimumHeight(28);
    setMaximumHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ReviewOverview::setRecording(std::shared_ptr<const LoadedRecording> loaded, int series)
{
    m_loaded = std::move(loaded);
    // With no recording, or an index outside the loaded pyramids, the series becomes -1, and
    // computeColumns then leaves the strip empty.
    m_series = m_loaded && series >= 0 && series < static_cast<int>(m_loaded->pyramids.size()) ? series : -1;
    computeColumns();
    update();
}

void ReviewOverview::computeColumns()
{
    m_columns.clear();
    // Before the first layout the width can be 0, so the columns stay empty until resizeEvent
    // recomputes them.
    if (!m_loaded || m_series < 0 || width() <= 0)
        return;
    // Built once per size: the whole run at the strip's width, from the pyramid.
    const MinMaxPyramid &pyramid = m_loaded->pyramids[static_cast<std::size_t>(m_series)];
    m_columns = pyramid.columns(0, pyramid.size(), width());
    m_all = pyramid.range(0, pyramid.size());
}

QRectF ReviewOverview::markedRange() const
{
    const double w = width();
    // Floored at 1 so an empty run does not divide by zero.
    const double rows = static_cast<double>(std::max<qint64>(1, m_viewport.rows()));
    const double left = m_viewport.from() / rows * w;
    const double right = m_viewport.to() / rows * w;
    // At least a few pixels wide, so one period of a long run still shows where it is.
    const double mid = (left + right) / 2;
    // Example: a 400 px strip showing rows 1000 to 1001 of 1,000,000 gives left and right of about
    // 0.4. Half is raised to 1.5, so the mark is 3 px wide around 0.4.
    const double half = std::max((right - left) / 2, 1.5);
    return QRectF(mid - half, 0, 2 * half, height());
}

void ReviewOverview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    if (!m_loaded)
        return;
    if (!m_columns.empty() && !m_all.empty()) {
        // A flat run would give a span of 0. The floor keeps the division finite and draws such a
        // run along the bottom edge.
        const double span = std::max(m_all.max - m_all.min, 1e-12);
        const double h = height() - 4;
        // Leaves 2 px of margin at top and bottom. Larger values map to smaller y, because widget
        // y grows downward.
        const auto yOf = [&](double v) { return 2 + h - (v - m_all.min) / span * h; };
        p.setPen(QPen(TimeLineChart::seriesColor(0), 1));
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const MinMax &m = m_columns[c];
            if (m.empty())
                continue;
            // The half-pixel offset puts the 1 px line on the centre of column c.
            const double x = static_cast<double>(c) + 0.5;
            p.drawLine(QPointF(x, yOf(m.max)), QPointF(x, yOf(m.min) + 0.5));
        }
    }
    const QRectF mark = markedRange();
    p.fillRect(mark, kMarkFill);
    p.setPen(QPen(kMarkEdge, 1));
    p.drawRect(mark.adjusted(0.5, 0.5, -0.5, -0.5));
}

void ReviewOverview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    computeColumns();
}

void ReviewOverview::centreAt(double x)
{
    if (!m_loaded || width() <= 0)
        return;
    // Example: a click at x = 100 on a 400 px strip of 8,000 rows asks for a range centred on row
    // 2,000, with the current span kept.
    const double centre = x / width() * static_cast<double>(m_viewport.rows());
    const double half = m_viewport.span() / 2;
    m_viewport.setRange(centre - half, centre + half);
    update();
    emit viewportEdited();
}

void ReviewOverview::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        centreAt(event->position().x());
}

void ReviewOverview::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons().testFlag(Qt::LeftButton))
        centreAt(event->position().x());
}

} // namespace rv

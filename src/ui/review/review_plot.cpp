/*
 * Builds the review page's stacked charts inside one QCustomPlot and fills them from the
 * recording's envelope. buildCharts runs once, from the constructor. For each chart it adds a
 * legend row and an axis-rect row, all sharing one ticker and one margin group, plus crosshair and
 * cursor lines on a buffered overlay layer. setRecording recreates the graphs for a grouping.
 * refresh and fill load each graph for the viewport at a given pixel width and fit its vertical
 * axis. Crosshair and cursor updates only move overlay items, and picture refills temporarily at
 * the export width.
 */
#include "ui/review/review_plot.h"

#include "recording/review_envelope.h"
#include "ui/instruments/timelinechart.h"
#include "ui/review/review_text.h"

#include <QRubberBand>

#include <algorithm>
#include <cmath>

namespace rv {

namespace {

const QColor kBackground = QColor::fromRgba(0xFF16191E);
const QColor kAxis = QColor::fromRgba(0x8AFFFFFF);
const QColor kGrid = QColor::fromRgba(0x1AFFFFFF);
const QColor kLegendText = QColor::fromRgba(0xB3FFFFFF);
const QColor kCrosshair = QColor::fromRgba(0x99FFFFFF);
const std::array<QColor, 2> kCursorColours = {QColor::fromRgba(0xFFFF9800), QColor::fromRgba(0xFF00E5FF)};
constexpr int kLegendHeight = 16;
// Pictures are laid out about this wide and scaled up, as the live charts' exports are, so texts
// and lines grow with the picture rather than shrinking to specks.
constexpr double kPictureLayoutWidth = 800;

void styleAxis(QCPAxis *axis, const QFont &font)
{
    axis->setBasePen(QPen(kAxis, 1));
    axis->setTickPen(QPen(kAxis, 1));
    axis->setSubTickPen(QPen(kAxis, 1));
    axis->setTickLabelColor(kAxis);
    axis->setTickLabelFont(font);
    axis->grid()->setPen(QPen(kGrid, 1, Qt::DotLine));
    axis->grid()->setZeroLinePen(QPen(kGrid, 1));
    axis->setPadding(2);
}

} // namespace

// Ticks on round numbers of the unit shown: seconds with a rate, samples without one.
class ReviewTicker : public QCPAxisTicker
{
public:
    // Set by setTimeAxis. span is written by fill before each replot and passed to label() with
    // every tick.
    ReviewTimeAxis axis;
    double span = 1;

protected:
    double getTickStep(const QCPRange &range) override
    {
        // Without a rate the ticks are plain sample numbers.
        if (!axis.hasSeconds())
            return QCPAxisTicker::getTickStep(range);
        // Chooses the step in seconds and converts it back to samples, so ticks land on round
        // seconds. Example: at 1,000 samples/s a range of 0–5,000 samples becomes 0–5 s, and a 1 s
        // step returns as 1,000 samples.
        const double rate = *axis.rate();
        return QCPAxisTicker::getTickStep(QCPRange(range.lower / rate, range.upper / rate)) * rate;
    }
    // Locale, format character and precision are ignored; the time axis formats every label.
    QString getTickLabel(double tick, const QLocale &, QChar, int) override { return axis.label(tick, span); }
};

ReviewPlot::ReviewPlot(const UiContext &ui, ReviewViewport &viewport, QWidget *parent)
    : QCustomPlot(parent)
    , m_ui(ui)
    , m_viewport(viewport)
    , m_ticker(new ReviewTicker)
{
    setBackground(kBackground);
    setNoAntialiasingOnDrag(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus); // keys go on to the page
    setMinimumSize(160, 200);
    // Lets event() receive pinch gestures, which zoom the viewport.
    grabGesture(Qt::PinchGesture);
    // A starting value only; fill resets the tick count from the width each time.
    m_ticker->setTickCount(6);
    buildCharts();
    // Created after the charts, as a child of the plot. It is shown only during selection drags.
    m_band = new QRubberBand(QRubberBand::Rectangle, this);
}

ReviewPlot::~ReviewPlot() = default;

void ReviewPlot::buildCharts()
{
    // The default axis rect goes, and its legend with it: nothing may reach that legend
    // again (a new graph would add itself to it).
    setAutoAddPlottableToLegend(false);
    plotLayout()->clear();
    legend = nullptr;
    plotLayout()->setRowSpacing(0);
    QFont small = font();
    small.setPixelSize(10);
    // One margin group for the left and right sides keeps every chart's plot area at the same left
    // edge and width. sampleAtX relies on this when it measures only the top chart.
    auto *margins = new QCPMarginGroup(this);
    // The plot's own topmost layer.
    m_overlay = layer(QStringLiteral("overlay"));
    // Its own buffer: the crosshair follows the pointer without repainting the graphs.
    m_overlay->setMode(QCPLayer::lmBuffered);
    // Rows alternate: row 2c is chart c's legend strip and row 2c+1 is its axis rect.
    for (int c = 0; c < kCharts; ++c) {
        // The legend packed to the left of a strip above its chart, as on the live charts.
        auto *strip = new QCPLayoutGrid;
        plotLayout()->addElement(2 * c, 0, strip);
        auto *legend = new QCPLegend;
        strip->addElement(0, 0, legend);
        // An empty element takes the rest of the strip. The tiny stretch factor on column 0 then
        // keeps the legend at its own width on the left.
        strip->addElement(0, 1, new QCPLayoutElement(this));
        strip->setColumnStretchFactor(0, 0.001);
        strip->setMinimumMargins(QMargins(0, 0, 0, 0));
        strip->setMinimumSize(0, kLegendHeight);
        strip->setMaximumSize(QWIDGETSIZE_MAX, kLegendHeight);
        legend->setLayer(QStringLiteral("legend"));
        legend->setBrush(Qt::NoBrush);
        legend->setBorderPen(Qt::NoPen);
        legend->setTextColor(kLegendText);
        legend->setFont(small);
        legend->setIconSize(14, 8);
        legend->setMargins(QMargins(40, 0, 2, 0));
        legend->setRowSpacing(0);
        legend->setColumnSpacing(6);
        // Entries fill across the strip and wrap after 8 columns.
        legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
        legend->setWrap(8);
        legend->setMaximumSize(QWIDGETSIZE_MAX, kLegendHeight);
        legend->setMinimumSize(0, kLegendHeight);
        legend->setSelectableParts(QCPLegend::spNone);
        // The tiny stretch keeps legend rows at their fixed height, so the axis rects share the
        // remaining height.
        plotLayout()->setRowStretchFactor(2 * c, 0.001);

        auto *rect = new QCPAxisRect(this);
        plotLayout()->addElement(2 * c + 1, 0, rect);
        rect->setupFullAxesBox(false);
        rect->axis(QCPAxis::atTop)->setVisible(false);
        rect->axis(QCPAxis::atRight)->setVisible(false);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        // Left and bottom margins follow the tick labels. Top and right stay fixed at 2 and 8.
        rect->setAutoMargins(QCP::msLeft | QCP::msBottom);
        rect->setMargins(QMargins(0, 2, 8, 0));
        rect->setMinimumMargins(QMargins(0, 2, 8, 0));
        QCPAxis *x = rect->axis(QCPAxis::atBottom);
        styleAxis(x, small);
        styleAxis(rect->axis(QCPAxis::atLeft), small);
        // Every chart shares one ticker, so setTimeAxis and fill change every x axis at once.
        x->setTicker(m_ticker);
        // Only the lowest chart names the times; the others keep the grid.
        x->setTickLabels(c == kCharts - 1);
        for (QCPAxis *a : rect->axes())
            a->grid()->setLayer(QStringLiteral("grid"));
        m_rects[static_cast<std::size_t>(c)] = rect;
        m_legends[static_cast<std::size_t>(c)] = legend;

        // Each line is vertical: x is in plot coordinates and y runs from ratio 0 to 1 of the
        // rect, so it spans the full height whatever the y range. placeLines changes only its x.
        auto line = [&](const QPen &pen) {
            auto *item = new QCPItemStraightLine(this);
            item->setLayer(m_overlay);
            item->setClipAxisRect(rect);
            item->setPen(pen);
            for (QCPItemPosition *p : {item->point1, item->point2}) {
                p->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
                p->setAxisRect(rect);
                p->setTypeX(QCPItemPosition::ptPlotCoords);
                p->setTypeY(QCPItemPosition::ptAxisRectRatio);
            }
            item->point1->setCoords(0, 0);
            item->point2->setCoords(0, 1);
            // Stays hidden until placeLines has a position for it.
            item->setVisible(false);
            return item;
        };
        m_crosshair[static_cast<std::size_t>(c)] = line(QPen(kCrosshair, 1, Qt::DashLine));
        for (int k = 0; k < 2; ++k)
            m_cursorLines[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] = line(QPen(kCursorColours[static_cast<std::size_t>(k)], 1));
    }
    // The A and B tags appear only on the top chart. A y ratio of 0 puts them at that chart's top
    // edge, and they are not clipped to the rect.
    for (int k = 0; k < 2; ++k) {
        auto *tag = new QCPItemText(this);
        tag->setLayer(m_overlay);
        tag->setClipToAxisRect(false);
        tag->position->setAxes(m_rects[0]->axis(QCPAxis::atBottom), m_rects[0]->axis(QCPAxis::atLeft));
        tag->position->setAxisRect(m_rects[0]);
        tag->position->setTypeX(QCPItemPosition::ptPlotCoords);
        tag->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        tag->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        tag->setText(k == 0 ? QStringLiteral("A") : QStringLiteral("B"));
        tag->setColor(kCursorColours[static_cast<std::size_t>(k)]);
        tag->setFont(small);
        tag->setVisible(false);
        m_cursorTags[static_cast<std::size_t>(k)] = tag;
    }
}

void ReviewPlot::setRecording(std::shared_ptr<const LoadedRecording> loaded, const ReviewGrouping &grouping)
{
    m_loaded = std::move(loaded);
    m_grouping = grouping;
    // A graph leaves only the plot's default legend when it goes; these legends are the
    // charts' own, so their entries go first or they would point at deleted graphs.
    for (QCPLegend *legend : m_legends)
        legend->clearItems();
    // Deletes every graph. m_graphs is emptied too, so graphOf never hands out a deleted pointer.
    clearGraphs();
    m_graphs.clear();
    if (m_loaded) {
        const Recording &rec = m_loaded->recording;
        // Sized by series number so graphOf can index it directly. Entries stay null for series
        // that no chart lists.
        m_graphs.assign(rec.series.size(), nullptr);
        for (int c = 0; c < kCharts; ++c) {
            QCPAxisRect *rect = m_rects[static_cast<std::size_t>(c)];
            const std::vector<int> &list = m_grouping.seriesOf(c);
            for (std::size_t k = 0; k < list.size(); ++k) {
                const int s = list[k];
                // Indices in the grouping that lie outside the recording are skipped.
                if (s < 0 || s >= static_cast<int>(rec.series.size()))
                    continue;
                QCPGraph *g = addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
                g->setName(review_text::seriesLabel(rec.series[static_cast<std::size_t>(s)], m_ui));
                // Coloured by place in the chart, as the live charts are.
                QPen pen(TimeLineChart::seriesColor(static_cast<int>(k)), 1.0);
                if (rec.series[static_cast<std::size_t>(s)].computed)
                    pen.setStyle(Qt::DashLine);
                g->setPen(pen);
                g->setAdaptiveSampling(false); // the envelope has decimated already
                g->addToLegend(m_legends[static_cast<std::size_t>(c)]);
                m_graphs[static_cast<std::size_t>(s)] = g;
            }
        }
    }
    // Fills the new graphs for the current viewport and queues a replot.
    refresh();
}

void ReviewPlot::setTimeAxis(const ReviewTimeAxis &axis)
{
    m_ticker->axis = axis;
    // Only tick steps and labels change, so no refill is needed.
    replot(rpQueuedReplot);
}

QCPGraph *ReviewPlot::graphOf(int series) const
{
    return series >= 0 && series < static_cast<int>(m_graphs.size()) ? m_graphs[static_cast<std::size_t>(series)] : nullptr;
}

int ReviewPlot::dataWidth() const
{
    const int w = m_rects[0]->width();
    // Before the first layout the rect's width can be 0, so the widget's width is used instead. 16
    // columns is the floor.
    return std::max(16, w > 0 ? w : width());
}

void ReviewPlot::fill(int width)
{
    const double from = m_viewport.from();
    const double to = m_viewport.to();
    m_ticker->span = m_viewport.span();
    // Room for each time label ("30012.5 ms") on narrow plots too.
    m_ticker->setTickCount(std::clamp(width / 110, 2, 8));
    QVector<QCPGraphData> buffer;
    for (int c = 0; c < kCharts; ++c) {
        QCPAxisRect *rect = m_rects[static_cast<std::size_t>(c)];
        // Keeps the x range at least one sample wide when from and to coincide.
        rect->axis(QCPAxis::atBottom)->setRange(from, std::max(to, from + 1));
        double low = INFINITY;
        double high = -INFINITY;
        if (m_loaded) {
            for (int s : m_grouping.seriesOf(c)) {
                QCPGraph *g = graphOf(s);
                if (!g)
                    continue;
                // Returns about one point per pixel column for the visible range. low and high
                // accumulate over every series in the chart.
                const EnvelopePoints points = envelope(*m_loaded, s, from, to, width);
                buffer.resize(static_cast<qsizetype>(points.x.size()));
                for (std::size_t i = 0; i < points.x.size(); ++i) {
                    buffer[static_cast<qsizetype>(i)] = QCPGraphData(points.x[i], points.y[i]);
                    // Non-finite values still go to the graph but do not affect the axis range.
                    if (std::isfinite(points.y[i])) {
                        low = std::min(low, points.y[i]);
                        high = std::max(high, points.y[i]);
                    }
                }
                // true tells QCustomPlot the keys are already sorted, so it skips sorting them.
                g->data()->set(buffer, true);
            }
        }
        // The vertical axis fits what is visible, with a little room above and below.
        if (!(low <= high)) {
            low = -1;
            high = 1;
        } else if (high - low < 1e-12) {
            // Example: a flat series at 50 gets 45 to 55. A flat series at 0 gets ±0.001.
            const double pad = std::max(std::abs(high) * 0.1, 1e-3);
            low -= pad;
            high += pad;
        } else {
            // Adds 6% on each side: data from 0 to 100 shows as -6 to 106.
            const double pad = (high - low) * 0.06;
            low -= pad;
            high += pad;
        }
        rect->axis(QCPAxis::atLeft)->setRange(low, high);
    }
    // Repositions the overlay items after the x ranges are set. placeLines only sets coordinates
    // and does not replot.
    placeLines();
}

void ReviewPlot::refresh()
{
    fill(dataWidth());
    // A queued replot merges repeated calls into one repaint.
    replot(rpQueuedReplot);
}

void ReviewPlot::placeLines()
{
    for (int c = 0; c < kCharts; ++c) {
        QCPItemStraightLine *line = m_crosshair[static_cast<std::size_t>(c)];
        line->setVisible(m_crosshairAt.has_value());
        if (m_crosshairAt) {
            line->point1->setCoords(*m_crosshairAt, 0);
            line->point2->setCoords(*m_crosshairAt, 1);
        }
        for (int k = 0; k < 2; ++k) {
            const auto &at = m_cursorAt[static_cast<std::size_t>(k)];
            QCPItemStraightLine *cursor = m_cursorLines[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
            cursor->setVisible(at.has_value());
            if (at) {
                cursor->point1->setCoords(static_cast<double>(*at), 0);
                cursor->point2->setCoords(static_cast<double>(*at), 1);
            }
        }
    }
    for (int k = 0; k < 2; ++k) {
        const auto &at = m_cursorAt[static_cast<std::size_t>(k)];
        QCPItemText *tag = m_cursorTags[static_cast<std::size_t>(k)];
        tag->setVisible(at.has_value());
        if (at)
            tag->position->setCoords(static_cast<double>(*at), 0);
    }
}

void ReviewPlot::setCrosshair(std::optional<double> sample)
{
    // An unchanged value skips the overlay replot that hover events would otherwise repeat.
    if (sample == m_crosshairAt)
        return;
    m_crosshairAt = sample;
    placeLines();
    replotOverlay();
}

void ReviewPlot::setCursors(std::optional<qint64> a, std::optional<qint64> b)
{
    m_cursorAt = {a, b};
    placeLines();
    replotOverlay();
}

void ReviewPlot::replotOverlay()
{
    // The overlay's buffer exists once the plot has been painted; before, a whole replot.
    if (isVisible() && m_painted)
        m_overlay->replot();
    else
        replot(rpQueuedReplot);
}

void ReviewPlot::paintEvent(QPaintEvent *event)
{
    // After the first paint the overlay's buffer exists, and replotOverlay can use it.
    m_painted = true;
    QCustomPlot::paintEvent(event);
}

QImage ReviewPlot::picture(QSize pixels)
{
    if (pixels.isEmpty())
        return {};
    // Lays the picture out at most about 800 px wide and scales it up. Example: 2400×1200 gives
    // rough 3, a layout of 800×400 and a scale of 3. Pictures up to 800 px wide keep rough 1 and
    // are laid out at their own size.
    const double rough = std::max(1.0, pixels.width() / kPictureLayoutWidth);
    const int layoutWidth = std::max(1, static_cast<int>(std::lround(pixels.width() / rough)));
    const double scale = static_cast<double>(pixels.width()) / layoutWidth;
    const int layoutHeight = std::max(1, static_cast<int>(std::lround(pixels.height() / scale)));
    const std::optional<double> crosshair = m_crosshairAt;
    // The crosshair is left out of the picture and restored afterwards.
    m_crosshairAt.reset();
    // One envelope column per pixel of the picture, not of the screen.
    fill(pixels.width());
    // Lays out at the layout size and draws it scaled by the scale factor.
    QImage image = toPixmap(layoutWidth, layoutHeight, scale).toImage();
    m_crosshairAt = crosshair;
    // fill changed the graphs and axes for the picture's width, so they are refilled for the
    // screen and a replot is queued.
    refresh();
    if (image.size() != pixels) {
        // Rounding of the scaled layout can leave a pixel over or short at the bottom edge.
        QImage exact(pixels, QImage::Format_ARGB32);
        // Covers any missing row with the background colour. Anything past the exact size falls
        // outside the image and is dropped.
        exact.fill(kBackground);
        QPainter painter(&exact);
        painter.drawImage(QPoint(0, 0), image);
        return exact;
    }
    return image;
}

QStringList ReviewPlot::legendNames(int chart) const
{
    QStringList names;
    const QCPLegend *legend = m_legends[static_cast<std::size_t>(chart)];
    // Only plottable entries count; other legend items are passed over.
    for (int i = 0; i < legend->itemCount(); ++i)
        if (auto *entry = qobject_cast<QCPPlottableLegendItem *>(legend->item(i)))
            names << entry->plottable()->name();
    return names;
}

double ReviewPlot::sampleAtX(double x) const
{
    const QCPAxisRect *rect = m_rects[0];
    // Uses the top chart's rect; the shared margin group gives every chart the same left edge and
    // width.
    return m_viewport.sampleAt(x - rect->left(), std::max(1, rect->width()));
}

double ReviewPlot::xOfSample(double sample) const
{
    const QCPAxisRect *rect = m_rects[0];
    return rect->left() + m_viewport.pixelOf(sample, std::max(1, rect->width()));
}

void ReviewPlot::resizeEvent(QResizeEvent *event)
{
    QCustomPlot::resizeEvent(event);
    // The envelope is per pixel column: a new width needs new points.
    updateLayout();
    fill(dataWidth());
}

} // namespace rv

#include "ui/instruments/timelinechart.h"

#include "common/clock.h"
#include "common/documents.h"
#include "logging/debuglogger.h"
#include "ui/instruments/chart_export.h"
#include "ui/instruments/instrument_assets.h"
#include "ui/shell/theme.h"
#include "ui/instruments/replot_pacer.h"
#include "ui/shell/toast_sink.h"

#include <qcustomplot.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QToolButton>

#include <array>
#include <limits>

namespace rv {

namespace {

// Material colours, in the order line-chart palettes usually hand them out.
constexpr std::array<QRgb, 10> kPalette = {
    0xFF2196F3, // blue
    0xFFF44336, // red
    0xFFFFEB3B, // yellow
    0xFF4CAF50, // green
    0xFF9C27B0, // purple
    0xFF00BCD4, // cyan
    0xFFFF5722, // deep orange
    0xFFCDDC39, // lime
    0xFF3F51B5, // indigo
    0xFFE91E63, // pink
};

const QColor kBackground = QColor::fromRgba(0xFF16191E);
const QColor kAxis = QColor::fromRgba(0x8AFFFFFF);   // white at 54 %
const QColor kGrid = QColor::fromRgba(0x1AFFFFFF);   // white at 10 %
const QColor kLegendText = QColor::fromRgba(0xB3FFFFFF);
constexpr int kStripHeight = 22; // legend and buttons
constexpr int kButtonSide = 20;
constexpr int kButtonMargin = 1;

void styleAxis(QCPAxis *axis)
{
    axis->setBasePen(QPen(kAxis, 1));
    axis->setTickPen(QPen(kAxis, 1));
    axis->setSubTickPen(QPen(kAxis, 1));
    axis->setTickLabelColor(kAxis);
    axis->grid()->setPen(QPen(kGrid, 1, Qt::DotLine));
    axis->grid()->setZeroLinePen(QPen(kGrid, 1));
}

// The series names as a file-name fragment: letters and digits only.
QString seriesTag(const TimeLineChartState &state)
{
    QStringList parts;
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9]"));
    for (const ChartSeries &s : state.seriesList()) {
        QString n = s.name;
        n.remove(unsafe);
        if (!n.isEmpty())
            parts << n;
    }
    return parts.isEmpty() ? QString() : QLatin1Char('_') + parts.join(QLatin1Char('-'));
}

} // namespace

QColor TimeLineChart::seriesColor(int index)
{
    return QColor::fromRgba(kPalette[static_cast<std::size_t>(index) % kPalette.size()]);
}

TimeLineChart::TimeLineChart(const UiContext &ui, ToastSink *toasts, QWidget *parent)
    : QWidget(parent)
    , m_ui(ui)
    , m_toasts(toasts)
    , m_plot(new QCustomPlot(this))
    , m_pauseButton(new QToolButton(this))
    , m_exportButton(new QToolButton(this))
    , m_clock(&Clock::system())
{
    initInstrumentResources();
    setFocusPolicy(Qt::StrongFocus); // the space bar pauses the chart that has focus
    setMinimumSize(120, 80);

    m_plot->setBackground(kBackground);
    // The plot is masked out under the buttons; the chart's own fill shows there instead, in
    // the plot's colour, so the buttons keep sitting on the plot's dark strip.
    QPalette fill = palette();
    fill.setColor(QPalette::Window, kBackground);
    setPalette(fill);
    setAutoFillBackground(true);
    m_plot->setNoAntialiasingOnDrag(true);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal);
    m_plot->axisRect()->setRangeZoom(Qt::Horizontal);
    m_plot->axisRect()->setAutoMargins(QCP::msLeft | QCP::msBottom);
    m_plot->axisRect()->setMinimumMargins(QMargins(0, 0, 0, 0));
    m_plot->axisRect()->setMargins(QMargins(0, 2, 6, 0));

    // The horizontal axis is a bare line: time is the sample number, not worth reading.
    QCPAxis *x = m_plot->xAxis;
    styleAxis(x);
    x->setTicks(false);
    x->setTickLabels(false);
    x->grid()->setVisible(false);
    x->setPadding(0);
    styleAxis(m_plot->yAxis);
    QFont tickFont = font();
    tickFont.setPixelSize(10);
    m_plot->yAxis->setTickLabelFont(tickFont);
    m_plot->yAxis->setPadding(2);

    // The legend sits in a strip above the plot, left, with the chart's buttons at the right
    // end of the same strip: neither covers the newest data.
    QCPLegend *legend = m_plot->legend;
    legend->setVisible(true);
    legend->setBrush(Qt::NoBrush);
    legend->setBorderPen(Qt::NoPen);
    legend->setTextColor(kLegendText);
    QFont legendFont = font();
    legendFont.setPixelSize(10);
    legend->setFont(legendFont);
    legend->setIconSize(14, 8);
    legend->setMargins(QMargins(2, 0, 2, 0));
    legend->setRowSpacing(0);
    legend->setColumnSpacing(6);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    m_plot->axisRect()->insetLayout()->take(legend);
    auto *strip = new QCPLayoutGrid;
    m_plot->plotLayout()->insertRow(0);
    m_plot->plotLayout()->addElement(0, 0, strip);
    m_plot->plotLayout()->setRowStretchFactor(0, 0.001);
    m_plot->plotLayout()->setRowSpacing(0);
    strip->addElement(0, 0, legend);
    strip->addElement(0, 1, new QCPLayoutElement(m_plot)); // fills the rest of the row
    strip->setColumnStretchFactor(0, 0.001);
    strip->setMinimumMargins(QMargins(0, 0, 0, 0));
    strip->setMinimumSize(0, kStripHeight);
    strip->setMaximumSize(QWIDGETSIZE_MAX, kStripHeight);
    legend->setMaximumSize(QWIDGETSIZE_MAX, kStripHeight);

    for (QToolButton *b : {m_pauseButton, m_exportButton}) {
        applyIconButtonLook(b);
        b->setFocusPolicy(Qt::NoFocus); // keep focus (and the space bar) on the chart
        b->setFixedSize(kButtonSide, kButtonSide);
        b->setIconSize(QSize(kButtonSide - 4, kButtonSide - 4));
        b->setCursor(Qt::PointingHandCursor);
    }
    m_exportButton->setIcon(QIcon(instrumentPixmap(instrument_asset::kChartExport, m_exportButton->iconSize())));
    m_exportButton->setToolTip(m_ui.pick("导出为PNG图片", "Export as PNG image"));
    connect(m_pauseButton, &QToolButton::clicked, this, &TimeLineChart::togglePause);
    connect(m_exportButton, &QToolButton::clicked, this, [this] { exportPng(); });
    refreshPauseButton();

    // The user's wheel and drags move the horizontal axis; the chart keeps what they chose.
    connect(m_plot->xAxis, qOverload<const QCPRange &, const QCPRange &>(&QCPAxis::rangeChanged), this,
            &TimeLineChart::xRangeMoved);
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, [this] { resetView(); });
    // While a drag holds the window the chart leaves the axis to it, and takes over on release.
    connect(m_plot, &QCustomPlot::mousePress, this, [this] { m_dragging = true; });
    connect(m_plot, &QCustomPlot::mouseRelease, this, [this] {
        m_dragging = false;
        markDirty();
    });
    m_plot->installEventFilter(this); // to hear of a drag taken over by another widget

    rebuildGraphs();
    markDirty();
}

TimeLineChart::~TimeLineChart() = default;

void TimeLineChart::markDirty()
{
    m_dirty = true;
    ReplotPacer::shared().book(m_plot, [this] { return refresh(); });
}

void TimeLineChart::updateSeries(const QStringList &names)
{
    setPaused(false); // what was held belongs to series that are gone
    m_history.reset(static_cast<int>(names.size()));
    m_state.updateSeries(names);
    m_state.updateWindow();
    rebuildGraphs();
    markDirty();
}

void TimeLineChart::appendSeriesData(const std::vector<TimeSeriesPoints> &lists)
{
    m_history.append(lists, m_clock->nowMs());
    if (m_state.appendSeriesData(lists) && !m_paused)
        markDirty();
}

void TimeLineChart::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    if (paused) {
        // The moment on show stays in view, with the minute before it to look through.
        const XRange shown = m_dirty ? liveRange() : XRange{m_plot->xAxis->range().lower, m_plot->xAxis->range().upper};
        m_frozen = std::make_unique<FrozenHistory>(m_history);
        m_pausedRange = shown;
    } else {
        m_frozen.reset();
        m_span.toLiveEdge(); // straight to the newest data
        m_picture.forget();
    }
    m_paused = paused;
    refreshPauseButton();
    markDirty();
    DebugLogger::d(QStringLiteral("Chart ") + (m_paused ? QStringLiteral("paused") : QStringLiteral("resumed")));
    emit pausedChanged(m_paused);
}

void TimeLineChart::resetView()
{
    if (m_paused && m_frozen) {
        m_pausedRange = ChartSpan::clampPaused({static_cast<double>(m_frozen->firstSample()),
                                                static_cast<double>(m_frozen->lastSample())},
                                               static_cast<double>(m_frozen->firstSample()),
                                               static_cast<double>(m_frozen->lastSample()));
    } else {
        m_span.reset();
        m_picture.forget();
    }
    markDirty();
}

XRange TimeLineChart::liveRange() const
{
    const XRange newest{static_cast<double>(m_state.domainStart()), static_cast<double>(m_state.domainEnd())};
    return m_span.live(newest, m_history.empty() ? newest.upper : static_cast<double>(m_history.lastSample()));
}

void TimeLineChart::xRangeMoved(const QCPRange &now, const QCPRange &before)
{
    if (m_settingRange)
        return;
    if (m_paused) {
        if (m_frozen)
            m_pausedRange = ChartSpan::clampPaused({now.lower, now.upper}, static_cast<double>(m_frozen->firstSample()),
                                                   static_cast<double>(m_frozen->lastSample()));
    } else {
        const XRange held = m_history.empty()
                                ? XRange{static_cast<double>(m_state.domainStart()), static_cast<double>(m_state.domainEnd())}
                                : XRange{static_cast<double>(m_history.firstSample()),
                                         static_cast<double>(m_history.lastSample())};
        m_span.userMovedLive({before.lower, before.upper}, {now.lower, now.upper}, held.lower, held.upper);
        m_picture.forget();
    }
    markDirty();
}

QString TimeLineChart::exportPng()
{
    const QString sep = QStringLiteral("/");
    const QString folder = documentsPath() + sep + QStringLiteral("Rotavisor") + sep + QStringLiteral("charts");
    const QString stem = QStringLiteral("chart") + seriesTag(m_state) + QLatin1Char('_')
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = folder + sep + stem + QStringLiteral(".png");
    for (int n = 2; QFileInfo::exists(path); ++n) // two exports within a millisecond
        path = folder + sep + stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".png");

    const bool ok = QDir().mkpath(folder)
                    && chart_export::savePng(*m_plot, path, chart_export::pictureSize(m_plot->size()));
    if (!ok) {
        DebugLogger::w(m_ui.toLocal(QStringLiteral("图表导出失败: ")) + path);
        if (m_toasts)
            m_toasts->errorToast(m_ui.toLocal(QStringLiteral("图表导出失败: ")) + path);
        return {};
    }
    DebugLogger::i(m_ui.toLocal(QStringLiteral("图表已导出到 ")) + path);
    if (m_toasts)
        m_toasts->lastingToast(m_ui.toLocal(QStringLiteral("文件位于下述位置：")) + path);
    return path;
}

void TimeLineChart::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        togglePause();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TimeLineChart::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_plot && event->type() == QEvent::UngrabMouse && m_dragging) {
        // Someone else took the drag over (an edge swipe opening a drawer): the plot gets no
        // release, so it is given one here, or it would go on dragging and the live window
        // would stay where the drag left it.
        const QPointF at = m_plot->mapFromGlobal(QCursor::pos());
        QMouseEvent release(QEvent::MouseButtonRelease, at, QCursor::pos(), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(m_plot, &release);
        m_dragging = false;
        markDirty();
    }
    return QWidget::eventFilter(watched, event);
}

void TimeLineChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_plot->setGeometry(rect());
    placeButtons();
    if (m_paused || !m_span.isDefault())
        markDirty(); // drawn per pixel column: a new width wants new columns
}

void TimeLineChart::placeButtons()
{
    const int y = kButtonMargin;
    int x = width() - kButtonMargin - kButtonSide;
    m_exportButton->move(x, y);
    x -= kButtonSide + 2;
    m_pauseButton->move(x, y);
    m_pauseButton->raise();
    m_exportButton->raise();
    // The plot leaves the buttons' squares to them (its strip is empty there), so that its
    // replots do not repaint the buttons too.
    m_plot->setMask(QRegion(m_plot->rect()) - QRegion(m_pauseButton->geometry()) - QRegion(m_exportButton->geometry()));
}

void TimeLineChart::refreshPauseButton()
{
    const QString icon = m_paused ? instrument_asset::kChartResume : instrument_asset::kChartPause;
    m_pauseButton->setIcon(QIcon(instrumentPixmap(icon, m_pauseButton->iconSize())));
    m_pauseButton->setToolTip(m_paused ? m_ui.pick("继续 (空格)", "Resume (Space)")
                                       : m_ui.pick("暂停 (空格)", "Pause (Space)"));
}

// One graph per series, named and coloured in order; the legend follows the graphs.
void TimeLineChart::rebuildGraphs()
{
    m_picture.forget();
    m_plot->clearGraphs();
    const auto &series = m_state.seriesList();
    for (std::size_t i = 0; i < series.size(); ++i) {
        QCPGraph *g = m_plot->addGraph();
        g->setName(series[i].name);
        g->setPen(QPen(seriesColor(static_cast<int>(i)), 1.0));
        g->setAdaptiveSampling(true);
        // An unnamed series (the placeholder before the names arrive) has no legend entry.
        if (series[i].name.isEmpty())
            g->removeFromLegend();
    }
}

bool TimeLineChart::refresh()
{
    if (!m_dirty)
        return false;
    m_dirty = false;
    if (m_paused) {
        if (!m_frozen)
            return false;
        showHistory(*m_frozen, m_pausedRange);
        return true;
    }
    if (m_span.isDefault() && !m_dragging) {
        if (!m_picture.changedTo(m_state))
            return false;
        showState();
        return true;
    }
    const QCPRange held = m_plot->xAxis->range();
    showHistory(m_history, m_dragging ? XRange{held.lower, held.upper} : liveRange());
    return true;
}

void TimeLineChart::setXRange(XRange range)
{
    m_settingRange = true;
    m_plot->xAxis->setRange(range.lower, range.upper);
    m_settingRange = false;
}

// Hands the newest kept points and their window to the plot.
void TimeLineChart::showState()
{
    const auto &series = m_state.seriesList();
    QVector<QCPGraphData> buffer;
    for (int i = 0; i < m_plot->graphCount() && i < static_cast<int>(series.size()); ++i) {
        const TimeSeriesPoints &points = series[static_cast<std::size_t>(i)].points;
        buffer.resize(static_cast<qsizetype>(points.size()));
        bool sorted = true;
        for (std::size_t k = 0; k < points.size(); ++k) {
            buffer[static_cast<qsizetype>(k)] = QCPGraphData(static_cast<double>(points[k].time), points[k].value);
            sorted = sorted && (k == 0 || points[k - 1].time <= points[k].time);
        }
        m_plot->graph(i)->data()->set(buffer, sorted);
    }
    setXRange({static_cast<double>(m_state.domainStart()), static_cast<double>(m_state.domainEnd())});
    const ValueRange v = m_state.valueRange();
    m_plot->yAxis->setRange(v.lower, v.upper);
    ++m_plotUpdates;
}

// Hands the plot what `history` holds over `range`, a few points per pixel column at most, with
// the vertical axis fitted to what is in the window.
template <class History>
void TimeLineChart::showHistory(const History &history, XRange range)
{
    const int width = std::max(1, m_plot->axisRect()->width());
    QVector<QCPGraphData> buffer;
    double lo = std::numeric_limits<double>::quiet_NaN();
    double hi = lo;
    const int graphs = m_plot->graphCount();
    for (int i = 0; i < graphs; ++i) {
        buffer.clear();
        if (i < history.seriesCount()) {
            history.plotPoints(i, range.lower, range.upper, width, m_points);
            buffer.reserve(static_cast<qsizetype>(m_points.x.size()));
            for (std::size_t k = 0; k < m_points.x.size(); ++k)
                buffer.append(QCPGraphData(m_points.x[k], m_points.y[k]));
            const MinMax m = m_points.extentWithin(range.lower, range.upper);
            if (!m.empty()) {
                lo = lo <= m.min ? lo : m.min;
                hi = hi >= m.max ? hi : m.max;
            }
        }
        m_plot->graph(i)->data()->set(buffer, true);
    }
    setXRange(range);
    const ValueRange v = fittedRange(lo, hi);
    m_plot->yAxis->setRange(v.lower, v.upper);
    ++m_plotUpdates;
}

} // namespace rv

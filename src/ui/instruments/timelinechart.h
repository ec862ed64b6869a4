#pragma once

#include "common/localizations.h"
#include "ui/instruments/chart_history.h"
#include "ui/instruments/chart_picture.h"
#include "ui/instruments/chart_span.h"
#include "ui/instruments/replot_pacer.h"
#include "ui/instruments/timeline_state.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <memory>

class QCPRange;
class QCustomPlot;
class QToolButton;

namespace rv {

class Clock;
class ToastSink;

// A scrolling line chart of a few named series, each keeping its newest 200 points (see
// TimeLineChartState for when it redraws). The horizontal axis follows the newest data and the
// vertical axis is fitted to the points on show; the horizontal axis can be dragged and zoomed
// with the mouse, and keeps what the user chose as the data moves on (see ChartSpan); a
// double-click returns to the newest 200 points.
//
// Beside those points the chart keeps the last minute of every series (ChartHistory), which is
// what a zoomed-out or dragged-back window shows.
//
// A redraw only marks the chart and books a replot with the window's ReplotPacer, which replots
// all charts together at most thirty times a second: data-log packets arrive every few
// milliseconds, each on its own turn of the event loop, and painting each of them would spend a
// core on pictures nobody can see. The plot is handed its data at the tick, once however many
// packets came in between, and a tick that would paint the picture already on screen (see
// ChartPicture) paints nothing.
//
// Beyond watching, the user can pause the chart (its pause button, or the space bar while it has
// focus) to look back at leisure: the chart then holds a copy of the minute before the pause, the
// window stays where it was and can be zoomed out over that whole minute and dragged through it,
// drawn as the lowest and highest value per pixel column so that a frame costs the same at any
// zoom. Data keeps arriving underneath, and resuming shows the newest data at once. The export
// button saves what the chart shows as a PNG image in the documents folder and names the file in
// a toast.
class TimeLineChart : public QWidget
{
    Q_OBJECT

public:
    explicit TimeLineChart(const UiContext &ui, ToastSink *toasts = nullptr, QWidget *parent = nullptr);
    ~TimeLineChart() override;

    // Replaces all series by empty ones with these names (in the legend, in this order).
    void updateSeries(const QStringList &names);
    // List i goes to series i; see TimeLineChartState::appendSeriesData.
    void appendSeriesData(const std::vector<TimeSeriesPoints> &lists);

    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    void togglePause() { setPaused(!m_paused); }
    // Live: back to the newest 200 points; paused: the whole minute held.
    void resetView();

    // Saves the chart as shown to "<documents>/Rotavisor/charts/chart_<series>_<time>.png" (at
    // least 1200 pixels wide, see chart_export.h), shows a toast with the file's path (or the
    // failure) and returns the path, empty on failure.
    QString exportPng();

    // The colour of the series at `index` (the palette repeats after its last colour).
    static QColor seriesColor(int index);
    static constexpr int kFrameMs = ReplotPacer::kIntervalMs;

    const TimeLineChartState &state() const { return m_state; }
    const ChartHistory &history() const { return m_history; }
    const ChartSpan &span() const { return m_span; }
    // What a paused chart holds (null while live).
    const FrozenHistory *frozenHistory() const { return m_frozen.get(); }
    // The clock that stamps the packets' arrival (tests set their own).
    void setClock(const Clock &clock) { m_clock = &clock; }
    QCustomPlot *plot() const { return m_plot; }
    QToolButton *pauseButton() const { return m_pauseButton; }
    QToolButton *exportButton() const { return m_exportButton; }
    // How many times the plot has been given new data (for tests and the benchmark): at most once
    // per tick of the replot pacer.
    int plotUpdates() const { return m_plotUpdates; }

    QSize sizeHint() const override { return {540, 208}; }

signals:
    void pausedChanged(bool paused);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildGraphs();
    void placeButtons();
    void refreshPauseButton();
    // Books a refresh at the pacer's next tick.
    void markDirty();
    // At the tick: hands the plot what it is to show; false when the picture stays the same.
    bool refresh();
    void showState();
    template <class History>
    void showHistory(const History &history, XRange range);
    void setXRange(XRange range);
    XRange liveRange() const;
    void xRangeMoved(const QCPRange &now, const QCPRange &before);

    UiContext m_ui;
    ToastSink *m_toasts;
    TimeLineChartState m_state;
    QCustomPlot *m_plot;
    QToolButton *m_pauseButton;
    QToolButton *m_exportButton;
    bool m_paused = false;
    bool m_dirty = false;
    bool m_settingRange = false; // the chart, not the user, is moving the axis
    bool m_dragging = false;
    int m_plotUpdates = 0;
    const Clock *m_clock;
    ChartHistory m_history;
    std::unique_ptr<FrozenHistory> m_frozen;
    ChartSpan m_span;
    XRange m_pausedRange;
    PlotPoints m_points; // reused by every frame drawn from the history
    ChartPicture m_picture; // what the plot shows, to skip replots that would change nothing
};

} // namespace rv

#pragma once

#include "common/localizations.h"
#include "ui/instruments/chart_picture.h"
#include "ui/instruments/replot_pacer.h"
#include "ui/instruments/timeline_state.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QCustomPlot;
class QToolButton;

namespace rv {

class ToastSink;

// A scrolling line chart of a few named series, each keeping its newest 200 points (see
// TimeLineChartState for when it redraws). The horizontal axis follows the newest data and the
// vertical axis is fitted to the points at each redraw; the horizontal axis can be dragged and
// zoomed with the mouse.
//
// A redraw only refills the plot's data and books a replot with the window's ReplotPacer, which
// replots all charts together at most thirty times a second: data-log packets arrive every few
// milliseconds, each on its own turn of the event loop, and painting each of them would spend a
// core on pictures nobody can see. A redraw that
// would paint the picture already on screen (see ChartPicture) paints nothing.
//
// Beyond watching, the user can pause the chart (its pause button, or the space bar while it has
// focus) to look at a moment at leisure: data keeps arriving underneath, and resuming shows the
// newest window at once. The export button saves what the chart shows as a PNG image in the
// documents folder and names the file in a toast.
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

    // Saves the chart as shown to "<documents>/Rotavisor/charts/chart_<series>_<time>.png" (at
    // least 1200 pixels wide, see chart_export.h), shows a toast with the file's path (or the
    // failure) and returns the path, empty on failure.
    QString exportPng();

    // The colour of the series at `index` (the palette repeats after its last colour).
    static QColor seriesColor(int index);
    static constexpr int kFrameMs = ReplotPacer::kIntervalMs;

    const TimeLineChartState &state() const { return m_state; }
    QCustomPlot *plot() const { return m_plot; }
    QToolButton *pauseButton() const { return m_pauseButton; }
    QToolButton *exportButton() const { return m_exportButton; }
    // How many times the plot has been given new data (for tests and the benchmark).
    int plotUpdates() const { return m_plotUpdates; }

    QSize sizeHint() const override { return {540, 208}; }

signals:
    void pausedChanged(bool paused);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildGraphs();
    void showState();
    void placeButtons();
    void refreshPauseButton();
    void requestReplot();

    UiContext m_ui;
    ToastSink *m_toasts;
    TimeLineChartState m_state;
    QCustomPlot *m_plot;
    QToolButton *m_pauseButton;
    QToolButton *m_exportButton;
    bool m_paused = false;
    int m_plotUpdates = 0;
    ChartPicture m_picture; // what the plot shows, to skip replots that would change nothing
};

} // namespace rv

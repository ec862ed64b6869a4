#pragma once

#include "common/localizations.h"
#include "recording/recording_loader.h"
#include "recording/review_grouping.h"
#include "recording/review_viewport.h"

#include <qcustomplot.h>

#include <QImage>
#include <QPoint>

#include <array>
#include <memory>
#include <optional>

class QRubberBand;

namespace rv {

class ReviewTicker;

// The four charts of the review page in one plot, one above the other on a shared time axis, each
// with its legend strip above it. Every graph is filled from the recording's envelope for the
// plot's width, so a frame costs the width, not the file; the vertical axes fit what is visible.
//
// The plot turns the user's gestures into viewport changes and requests: a plain drag pans, a
// Shift+drag or a right-button drag selects a range to zoom to, the wheel and a pinch zoom at the
// pointer, a click places cursor A, a Shift+click or a right-click cursor B, a double click shows
// the whole run, and a tap on a legend entry offers to move that series to another chart.
class ReviewPlot : public QCustomPlot
{
    Q_OBJECT

public:
    ReviewPlot(const UiContext &ui, ReviewViewport &viewport, QWidget *parent = nullptr);
    ~ReviewPlot() override;

    // Shows `loaded` (null: nothing) grouped as `grouping`; call again after a series moved.
    void setRecording(std::shared_ptr<const LoadedRecording> loaded, const ReviewGrouping &grouping);
    // The time axis the labels use (without a rate: sample numbers).
    void setTimeAxis(const ReviewTimeAxis &axis);
    // Refills the graphs for the viewport and the plot's width and books a replot.
    void refresh();
    void setCrosshair(std::optional<double> sample);
    void setCursors(std::optional<qint64> a, std::optional<qint64> b);

    // The charts as a picture of exactly `pixels`, drawn for that size (not scaled from the screen).
    QImage picture(QSize pixels);

    QCPAxisRect *chartRect(int chart) const { return m_rects[static_cast<std::size_t>(chart)]; }
    QCPLegend *chartLegend(int chart) const { return m_legends[static_cast<std::size_t>(chart)]; }
    // The names in a chart's legend, in order.
    QStringList legendNames(int chart) const;
    // The graph drawing `series`, or null.
    QCPGraph *graphOf(int series) const;
    // The series under a legend entry at `pos` (plot coordinates), or -1.
    int legendSeriesAt(const QPoint &pos) const;
    // The sample position under `x` (plot coordinates).
    double sampleAtX(double x) const;
    double xOfSample(double sample) const;

    static constexpr int kCharts = ReviewGrouping::kCharts;

signals:
    // The user zoomed or panned: the viewport has changed.
    void viewportEdited();
    void hovered(std::optional<double> sample);
    // 0: cursor A, 1: cursor B.
    void cursorPlaced(int which, qint64 row);
    void moveRequested(int series, int chart);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Press { None, Click, Pan, Select };

    void buildCharts();
    void fill(int width);
    void placeLines();
    void replotOverlay();
    void showMoveMenu(int series, const QPoint &globalPos);
    int dataWidth() const;
    void zoomAt(double x, double factor);
    QRect selectionRect(int x1, int x2) const;

    UiContext m_ui;
    ReviewViewport &m_viewport;
    std::shared_ptr<const LoadedRecording> m_loaded;
    ReviewGrouping m_grouping;
    QSharedPointer<ReviewTicker> m_ticker;
    std::array<QCPAxisRect *, kCharts> m_rects{};
    std::array<QCPLegend *, kCharts> m_legends{};
    std::vector<QCPGraph *> m_graphs; // by series index; null for a series not shown
    QCPLayer *m_overlay = nullptr;
    std::array<QCPItemStraightLine *, kCharts> m_crosshair{};
    std::array<std::array<QCPItemStraightLine *, kCharts>, 2> m_cursorLines{};
    std::array<QCPItemText *, 2> m_cursorTags{};
    std::optional<double> m_crosshairAt;
    std::array<std::optional<qint64>, 2> m_cursorAt;
    QRubberBand *m_band = nullptr;

    Press m_press = Press::None;
    bool m_moved = false;
    bool m_secondCursor = false;
    bool m_painted = false;
    QPoint m_pressPos;
    double m_pressFrom = 0;
    double m_pressTo = 0;
};

} // namespace rv

#pragma once

#include "common/localizations.h"

#include <QWidget>

#include <array>

namespace rv {

class TimeLineChart;
class ToastSink;

// The four time-line charts in a 2 x 2 grid: phase currents, dq currents, speeds, and angles or
// positions. The page keeps one panel for the window's life and moves it between the portrait
// and landscape layouts, so the charts keep their points across a turn of the window.
class ChartPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCharts = 4;
    // The least height a chart keeps: its legend strip and a plot with a few readable ticks.
    // Lower, the portrait layout scrolls rather than squeeze the charts further.
    static constexpr int kUsableChartHeight = 100;
    static constexpr int kUsableHeight = 2 * kUsableChartHeight; // two rows

    ChartPanel(const UiContext &ui, ToastSink *toasts, QWidget *parent = nullptr);

    TimeLineChart *chart(int index) const { return m_charts.at(static_cast<std::size_t>(index)); }
    // Each chart is limited to half the panel's width and height.
    void setPanelSize(const QSize &size);

    // Portrait: the window's width by its height less the gauges, page buttons and bars (at the
    // start size, the design's screen width by its height less those), never below the usable
    // height.
    static QSize portraitSize(const QSize &window);
    // Landscape: the window's width by its height less the title and mode bars.
    static QSize landscapeSize(const QSize &window);

private:
    std::array<TimeLineChart *, kCharts> m_charts{};
};

} // namespace rv

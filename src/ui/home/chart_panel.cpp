#include "ui/home/chart_panel.h"

#include "ui/instruments/timelinechart.h"
#include "ui/shell/int_extension.h"

#include <QGridLayout>

#include <cmath>

namespace rv {

ChartPanel::ChartPanel(const UiContext &ui, ToastSink *toasts, QWidget *parent) : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int i = 0; i < kCharts; ++i) {
        auto *chart = new TimeLineChart(ui, toasts, this);
        chart->setObjectName(QStringLiteral("chart%1").arg(i + 1));
        m_charts[static_cast<std::size_t>(i)] = chart;
        grid->addWidget(chart, i / 2, i % 2);
    }
}

void ChartPanel::setPanelSize(const QSize &size)
{
    // An upper bound, not a fixed size: a fixed one would hold the window at its present size
    // and it could never turn back from landscape.
    setMinimumSize(0, 0);
    setMaximumSize(size);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    for (TimeLineChart *chart : m_charts) {
        chart->setMinimumSize(0, 0);
        chart->setMaximumSize(size.width() / 2, size.height() / 2);
    }
}

QSize ChartPanel::portraitSize(const QSize &window)
{
    const double h = window.height() - px(320 + 45 + 65 + 50 + 45 + 90);
    return QSize(window.width(), std::max(kUsableHeight, static_cast<int>(std::lround(h))));
}

QSize ChartPanel::landscapeSize(const QSize &window)
{
    return QSize(window.width(), std::max(40, static_cast<int>(std::lround(window.height() - px(30) - px(80)))));
}

} // namespace rv

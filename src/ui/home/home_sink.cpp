// The home page's side of the live state: every value the state decides reaches the widgets
// that show it. Nothing is decided here.
#include "ui/home/home_page.h"

#include "common/angles.h"
#include "common/time_samples.h"
#include "live/home_state.h"
#include "ui/home/chart_panel.h"
#include "ui/home/gauge_group.h"
#include "ui/home/home_dialogs.h"
#include "ui/home/landscape_controls.h"
#include "ui/home/nav_bar.h"
#include "ui/home/page_buttons.h"
#include "ui/instruments/timelinechart.h"
#include "ui/instruments/stale_look.h"
#include "ui/instruments/statusbutton.h"
#include "ui/instruments/waveloading.h"
#include "ui/shell/toast_sink.h"

#include <cmath>

namespace rv {

// Visits the current gauge set of the portrait panel and of the drawer panel. It skips the drawer
// panel until it has been built, and any panel without a current set. This keeps the hidden
// layout's gauges up to date as well.
template <typename Fn> void MyHomepage::forEachGaugeSet(Fn fn)
{
    for (GaugePanel *panel : {m_gauges, m_drawerGauges})
        if (panel)
            if (GaugeSet *set = panel->current())
                fn(*set);
}

void MyHomepage::updateSpeedRef(double rpm)
{
    forEachGaugeSet([rpm](GaugeSet &g) { g.updateSpeedRef(rpm); });
}

void MyHomepage::updateSpeedMeas(double rpm)
{
    forEachGaugeSet([rpm](GaugeSet &g) { g.updateSpeedMeas(rpm); });
}

void MyHomepage::updateTorqueRef(double nm)
{
    forEachGaugeSet([nm](GaugeSet &g) { g.updateTorqueRef(nm); });
}

void MyHomepage::updateTorqueMeas(double nm)
{
    forEachGaugeSet([nm](GaugeSet &g) { g.updateTorqueMeas(nm); });
}

void MyHomepage::updateTorqueRefMeas(double refNm, double measNm)
{
    forEachGaugeSet([=](GaugeSet &g) {
        g.updateTorqueRef(refNm);
        g.updateTorqueMeas(measNm);
    });
}

void MyHomepage::updatePosMeas(double degrees)
{
    forEachGaugeSet([degrees](GaugeSet &g) { g.updatePosMeas(degrees); });
}

void MyHomepage::updateGaugeRanges(double maxSpeedRpm, double maxTorqueNm)
{
    forEachGaugeSet([=](GaugeSet &g) { g.setRanges(maxSpeedRpm, maxTorqueNm); });
}

void MyHomepage::updateLinkState(LinkState state)
{
    if (m_status)
        m_status->setLinkState(state);
}

// The charts, the power display and both gauge panels take the stale look; the status indicator is
// not in the list.
void MyHomepage::updateStale(bool stale)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_charts, m_wave, m_gauges, m_drawerGauges})
        setStaleLook(w, stale);
}

void MyHomepage::updateStatus(int state)
{
    // Counted before the null check, so records that arrive before the status row exists still
    // count. updateVoltageText() counts too, so a record reported through both calls adds two.
    ++m_runtimeUpdates;
    if (m_status)
        m_status->updateStatus(state);
}

void MyHomepage::runningChanged(bool running)
{
    if (!m_state)
        return;
    // Kept because updateTemperatures() gets no running flag and passes on this one.
    m_running = running;
    if (m_landscapeControls)
        m_landscapeControls->setRunning(running);
    const LiveValues &v = m_state->values();
    forEachGaugeSet([&](GaugeSet &g) {
        g.setRunning(running);
        // The temperatures are shown again with the new running flag, using the state's last
        // values.
        g.setTemperatures(running, v.motorTemp, v.driverTemp);
    });
}

void MyHomepage::updatePowerText(const QString &text)
{
    if (m_wave)
        m_wave->updateText1(text);
}

void MyHomepage::updateVoltageText(const QString &text)
{
    ++m_runtimeUpdates;
    if (m_wave)
        m_wave->updateText2(text);
}

void MyHomepage::updatePowerRatio(double ratio)
{
    if (m_wave)
        m_wave->updateProgress(ratio);
}

void MyHomepage::updateTemperatures(int motorTemp, int driverTemp)
{
    // Copied out so the lambda captures only values.
    const bool running = m_running;
    forEachGaugeSet([=](GaugeSet &g) { g.setTemperatures(running, motorTemp, driverTemp); });
}

bool MyHomepage::chartShown(LiveChart chart) const
{
    const int i = static_cast<int>(chart);
    // False with no charts or an index outside the panel, so callers can skip work for a chart
    // nobody sees.
    return m_charts && i >= 0 && i < ChartPanel::kCharts && m_charts->chart(i)->isVisible();
}

void MyHomepage::appendChartPoints(LiveChart chart, const ChartSeriesPoints &points)
{
    const int i = static_cast<int>(chart);
    if (!m_charts || i < 0 || i >= ChartPanel::kCharts)
        return;
    // One list per series, in the same order, so a list matches the series name at that index set
    // through setChartSeries(). Each point's n is widened to a 64-bit sample index.
    std::vector<TimeSeriesPoints> lists;
    lists.reserve(points.size());
    for (const auto &series : points) {
        TimeSeriesPoints list;
        list.reserve(series.size());
        for (const ChartPoint &p : series)
            list.push_back(TimeSamples{static_cast<std::int64_t>(p.n), p.value});
        lists.push_back(std::move(list));
    }
    m_charts->chart(i)->appendSeriesData(lists);
}

void MyHomepage::setChartSeries(LiveChart chart, const QStringList &names)
{
    const int i = static_cast<int>(chart);
    if (m_charts && i >= 0 && i < ChartPanel::kCharts)
        m_charts->chart(i)->updateSeries(names);
}

void MyHomepage::modeChanged(int mode)
{
    // The nav bar ignores an out-of-range or unchanged index. Each panel switches to that mode's
    // set, which changes what forEachGaugeSet() visits from then on.
    if (m_navBar)
        m_navBar->setSelectedIndex(mode);
    for (GaugePanel *panel : {m_gauges, m_drawerGauges})
        if (panel)
            panel->showMode(mode);
}

void MyHomepage::rebuild()
{
    if (!m_state)
        return;
    if (m_pageButtons)
        m_pageButtons->refresh();
    // Refreshed from the state, so later temperature updates use the rebuilt running flag.
    m_running = m_state->values().running;
    forEachGaugeSet([this](GaugeSet &g) { showStateValues(g); });
}

void MyHomepage::showStateValues(GaugeSet &g)
{
    const LiveValues &v = m_state->values();
    g.setRunning(v.running);
    g.setRanges(v.maxSpeedRpm, v.maxTorqueNm);
    g.setTemperatures(v.running, v.motorTemp, v.driverTemp);
    // The position target is held in radians and converted for the dial.
    g.updatePosRef(dialDegreesFromRadians(v.positionTarget));
    g.setMitValues(v.mitSpeedFF, v.mitTorqueFF, v.mitKp, v.mitKd);
}

void MyHomepage::showToast(MotorToastKind kind, const QString &text, bool centred)
{
    static constexpr ToastKind kinds[] = {ToastKind::Info, ToastKind::Success, ToastKind::Warning, ToastKind::Error,
                                          ToastKind::Short};
    // The kind's ordinal indexes the array, so the array must follow the order of MotorToastKind.
    // A toast that is not centred gets no position, which leaves the placement to the sink.
    const auto k = kinds[static_cast<int>(kind)];
    m_toasts.showToast(k, text, centred ? std::optional<ToastPosition>(ToastPosition::centre()) : std::nullopt);
}

void MyHomepage::showAlarmToast(const QString &text)
{
    m_toasts.showAlarmToast(text);
}

void MyHomepage::askToCalibrate(const QString &title, const QString &okLabel, const QString &cancelLabel,
                                std::function<void(bool accepted)> answer)
{
    // The prompt is created with the page as parent. Its answer goes to the state through the
    // callback, not through a return value.
    auto *dialog = new CalibrationPrompt(title, okLabel, cancelLabel, std::move(answer), this);
    dialog->setObjectName(QStringLiteral("calibrationPrompt"));
    dialog->open();
}

} // namespace rv

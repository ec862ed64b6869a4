#pragma once

#include "common/localizations.h"
#include "live/live_sink.h"
#include "ui/instruments/drag_hint.h"
#include "transport/serial_port_driver.h"

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace rv {

class ChartPanel;
class GaugePanel;
class GaugeSet;
class HomeState;
class LandscapeControls;
class MeterController;
class MotorUi;
class MyBottomButtonRow;
class MyNavBar;
class PlatformServices;
class ReviewView;
class SerialPortDriver;
class SideDrawer;
class StatusButton;
class TemperatureLabel;
class ToastSink;
class WaveLoading;
class EdgeSwipe;
struct GaugeCallbacks;

// What the home page needs from the window around it. References outlive the page.
struct HomePageEnvironment
{
    UiContext ui;
    ToastSink &toasts;
    PlatformServices &platform;
    MotorUi *motorUi = nullptr;
    QString prefsPath;                              // empty: the default preferences file
    std::unique_ptr<SerialPortDriver> serialDriver; // null: the system's serial ports
};

// The application's only page. It shows what its widget-free state (HomeState) decides: the four
// charts, the status row, the gauges of the present control mode, the page buttons and the mode
// bar, with the parameters page in the left drawer and the debug log (portrait) or the gauges
// (landscape) in the right one. Its controls only forward to the state.
//
// The window's shape decides the layout on every resize: wider than tall is landscape (charts
// only), otherwise portrait.
class MyHomepage : public QWidget, public LiveSink
{
    Q_OBJECT

public:
    // Pages --open and the page buttons reach.
    enum class Page { Log, Params, Drive, Data, Browser, Compare };

    explicit MyHomepage(HomePageEnvironment environment, QWidget *parent = nullptr);
    ~MyHomepage() override;

    HomeState &state() { return *m_state; }
    bool isPortrait() const { return m_portrait; }
    int parasTab() const { return m_parasTab; }
    // How many runtime records have reached the status row (state or bus voltage shown).
    int runtimeUpdates() const { return m_runtimeUpdates; }

    ChartPanel *charts() const { return m_charts; }
    GaugePanel *gauges() const { return m_gauges; }             // portrait, under the status row
    // Landscape, in the right drawer; built the first time it is asked for or shown.
    GaugePanel *drawerGauges();
    MyNavBar *navBar() const { return m_navBar; }
    MyBottomButtonRow *pageButtons() const { return m_pageButtons; }
    StatusButton *statusButton() const { return m_status; }
    WaveLoading *wave() const { return m_wave; }
    LandscapeControls *landscapeControls() const { return m_landscapeControls; }
    // The portrait layout, scrolled when the window is too low for the charts' usable height.
    QWidget *portraitBody() const { return m_portraitBody; }
    SideDrawer *leftDrawer() const { return m_left; }
    SideDrawer *rightDrawer() const { return m_right; }
    QWidget *logPage() const { return m_logPage; }
    // The parameters page of the left drawer; built the first time it is asked for or opened.
    QWidget *parasPage();

    // The page buttons' actions, by index (0 parameters, 1 drive, 2 data or ODrive, 3 log).
    void onPageButton(int index);
    // Opens a page as the page buttons would. Returns an empty text when it opened, else why not
    // (the page does not exist in this link mode or layout).
    QString openPage(Page page);
    // "log", "params", "drive", "data", "browser", "compare"; nothing for any other name.
    static std::optional<Page> pageNamed(const QString &name);
    static QStringList pageNames();
    // Shows a recorded data-log file on the review page, laid over the window below its title
    // bar (one page, reused: a second file replaces the first).
    ReviewView *openReview(const QString &path);
    ReviewView *reviewView() const;

    // ---- LiveSink ----
    void updateSpeedRef(double rpm) override;
    void updateSpeedMeas(double rpm) override;
    void updateTorqueRef(double nm) override;
    void updateTorqueMeas(double nm) override;
    void updateTorqueRefMeas(double refNm, double measNm) override;
    void updatePosMeas(double degrees) override;
    void updateGaugeRanges(double maxSpeedRpm, double maxTorqueNm) override;
    void updateLinkState(LinkState state) override;
    void updateStale(bool stale) override;
    void updateStatus(int state) override;
    void runningChanged(bool running) override;
    void updatePowerText(const QString &text) override;
    void updateVoltageText(const QString &text) override;
    void updatePowerRatio(double ratio) override;
    void updateTemperatures(int motorTemp, int driverTemp) override;
    bool chartShown(LiveChart chart) const override;
    void appendChartPoints(LiveChart chart, const ChartSeriesPoints &points) override;
    void setChartSeries(LiveChart chart, const QStringList &names) override;
    void modeChanged(int mode) override;
    void rebuild() override;
    void showToast(MotorToastKind kind, const QString &text, bool centred) override;
    void showAlarmToast(const QString &text) override;
    void askToCalibrate(const QString &title, const QString &okLabel, const QString &cancelLabel,
                        std::function<void(bool accepted)> answer) override;

signals:
    void orientationChanged(bool portrait);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildBody();
    void buildDrawers();
    GaugeCallbacks gaugeCallbacks();
    void applyOrientation(bool portrait);
    void openLeftDrawer(int tab);
    void openRightDrawer();
    void showOdriveBrowser();
    // Both gauge groups, for the updates that reach every gauge on screen.
    template <typename Fn> void forEachGaugeSet(Fn fn);
    // What a rebuild shows on a gauge set: running, ranges, temperatures, targets, MIT values.
    void showStateValues(GaugeSet &set);

    UiContext m_ui;
    ToastSink &m_toasts;
    QPointer<ReviewView> m_review;
    PlatformServices &m_platform;
    std::unique_ptr<HomeState> m_state;
    DragHintRule m_dragHint; // one for every dial of the window, for the whole session
    bool m_portrait = true;
    bool m_running = false; // as last shown
    int m_runtimeUpdates = 0;
    int m_parasTab = 0;

    QWidget *m_portraitBody = nullptr;
    QWidget *m_chartSlotPortrait = nullptr;
    QWidget *m_landscapeBody = nullptr;
    QWidget *m_chartSlotLandscape = nullptr;
    LandscapeControls *m_landscapeControls = nullptr;
    MeterController *m_meter = nullptr;
    QStackedWidget *m_body = nullptr;
    ChartPanel *m_charts = nullptr;
    StatusButton *m_status = nullptr;
    WaveLoading *m_wave = nullptr;
    GaugePanel *m_gauges = nullptr;
    GaugePanel *m_drawerGauges = nullptr;
    MyBottomButtonRow *m_pageButtons = nullptr;
    MyNavBar *m_navBar = nullptr;
    SideDrawer *m_left = nullptr;
    SideDrawer *m_right = nullptr;
    QStackedWidget *m_rightStack = nullptr;
    QWidget *m_logPage = nullptr;
    QWidget *m_drawerGaugeHolder = nullptr;
    QWidget *m_parasPage = nullptr;
    EdgeSwipe *m_swipe = nullptr;
};

} // namespace rv

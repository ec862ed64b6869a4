#include "ui/home/home_page.h"

#include "common/clock.h"
#include "live/home_state.h"
#include "logging/datalogger.h"
#include "logging/debuglogger.h"
#include "motor/motor.h"
#include "transport/serial_port_driver.h"
#include "ui/browser/odrive_browser_dialog.h"
#include "ui/home/chart_panel.h"
#include "ui/home/gauge_group.h"
#include "ui/home/home_dialogs.h"
#include "ui/home/landscape_controls.h"
#include "ui/home/meter_controller.h"
#include "ui/home/nav_bar.h"
#include "ui/home/page_buttons.h"
#include "ui/home/side_drawer.h"
#include "ui/instruments/statusbutton.h"
#include "ui/log/log_output_page.h"
#include "common/preferences.h"
#include "ui/params/confirm_dialog.h"
#include "ui/params/paras_page.h"
#include "ui/review/review_view.h"
#include "ui/instruments/stale_look.h"
#include "ui/instruments/waveloading.h"
#include "ui/shell/int_extension.h"
#include "ui/shell/toast_sink.h"

#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace rv {

namespace {

int scaled(int designPixels)
{
    return static_cast<int>(std::lround(px(designPixels)));
}

} // namespace

MyHomepage::MyHomepage(HomePageEnvironment environment, QWidget *parent)
    : QWidget(parent), m_ui(environment.ui), m_toasts(environment.toasts), m_platform(environment.platform)
{
    setObjectName(QStringLiteral("homePage"));
    // The state first: the widgets are built from its values. It may call the page back while
    // it starts; every sink call tolerates widgets that do not exist yet.
    m_state = std::make_unique<HomeState>(
        HomeEnvironment{m_ui, Clock::system(), m_platform, environment.motorUi, environment.prefsPath}, *this,
        std::move(environment.serialDriver));
    buildBody();
    buildDrawers();
    applyOrientation(true);
    // Until a motor answers there is no link, and nothing on screen is a reading.
    updateLinkState(m_state->values().link);
    updateStale(valuesStale(m_state->values().link));
}

MyHomepage::~MyHomepage()
{
    // The swipe watches the whole application; the state's timers may still call the sink.
    delete m_swipe;
    m_swipe = nullptr;
    m_state.reset();
}

GaugeCallbacks MyHomepage::gaugeCallbacks()
{
    HomeState *s = m_state.get();
    GaugeCallbacks cb;
    cb.onStartStop = [s] { s->onButtonStartStop(); };
    cb.onSpeedTarget = [s](double v) { s->onSpeedTarget(v); };
    cb.onTorqueTarget = [s](double v) { s->onTorqueTarget(v); };
    cb.onPositionTarget = [s](double d) { s->onPositionTarget(d); };
    cb.onPositionDrag = [s](double d) { s->onPositionDrag(d); };
    cb.onMitPositionTarget = [s](double d) { s->onMitPositionTarget(d); };
    cb.onMitParameters = [s](double d, double sff, double tff, double kp, double kd) {
        s->onMitParameters(d, sff, tff, kp, kd);
    };
    cb.onDragEnded = [this](bool held) {
        if (m_dragHint.dragEnded(held))
            m_toasts.lastingToast(m_ui.toLocal(QStringLiteral("按住表盘片刻后再拖动，即可拖动目标值")),
                                  ToastPosition::centre());
    };
    cb.mitReachesMotor = [s] { return s->usbMode(); };
    return cb;
}

void MyHomepage::buildBody()
{
    const LiveValues &v = m_state->values();
    m_charts = new ChartPanel(m_ui, &m_toasts);

    // Portrait: charts, 20 px, the status row with the gauges under it, the page buttons.
    m_portraitBody = new QWidget;
    auto *column = new QVBoxLayout(m_portraitBody);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_chartSlotPortrait = new QWidget;
    auto *chartSlot = new QVBoxLayout(m_chartSlotPortrait);
    chartSlot->setContentsMargins(0, 0, 0, 0);
    // The charts take their full size first; what is left spreads evenly around the rest.
    column->addWidget(m_chartSlotPortrait, 100);
    // Below this the charts are slivers; the body scrolls instead.
    m_chartSlotPortrait->setMinimumHeight(ChartPanel::kUsableHeight);
    column->addSpacing(scaled(20));

    m_status = new StatusButton(m_ui, &m_toasts, px(75));
    m_status->setOnTap([s = m_state.get()] { s->onIndicatorTap(); });
    m_wave = new WaveLoading(QSizeF(px(75), px(75)), v.lastPowerRatio);
    m_gauges = new GaugePanel(m_ui, 320, 72, v, gaugeCallbacks());
    auto *meter = m_meter = new MeterController(m_status, m_wave, m_gauges);
    // At least its design height; whatever the charts leave goes to the gauges.
    meter->setMinimumHeight(scaled(400));
    column->addWidget(meter, 1);

    m_pageButtons = new MyBottomButtonRow(
        m_ui, [this](int i) { onPageButton(i); }, [s = m_state.get()] { return s->usbMode(); });
    column->addWidget(m_pageButtons);

    // Landscape: the charts, and beside them the indicator, the power display and start/stop.
    m_landscapeBody = new QWidget;
    auto *landscape = new QHBoxLayout(m_landscapeBody);
    landscape->setContentsMargins(0, 0, 0, 0);
    landscape->setSpacing(0);
    m_chartSlotLandscape = new QWidget;
    auto *landscapeCharts = new QVBoxLayout(m_chartSlotLandscape);
    landscapeCharts->setContentsMargins(0, 0, 0, 0);
    landscape->addWidget(m_chartSlotLandscape, 1);
    m_landscapeControls = new LandscapeControls(m_ui, [s = m_state.get()] { s->onButtonStartStop(); });
    m_landscapeControls->setRunning(v.running);
    landscape->addWidget(m_landscapeControls);

    // A window lower than the portrait layout's minimum scrolls it rather than squeeze the charts.
    auto *portraitScroll = new QScrollArea;
    portraitScroll->setObjectName(QStringLiteral("portraitScroll"));
    portraitScroll->setFrameShape(QFrame::NoFrame);
    portraitScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    portraitScroll->setWidgetResizable(true);
    portraitScroll->setWidget(m_portraitBody);
    portraitScroll->viewport()->setAutoFillBackground(false);
    m_portraitBody->setAutoFillBackground(false);

    m_body = new QStackedWidget;
    m_body->addWidget(portraitScroll);
    m_body->addWidget(m_landscapeBody);

    m_navBar = new MyNavBar(m_ui, [s = m_state.get()](int i) { s->switchMode(i); });
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, scaled(10));
    root->setSpacing(0);
    root->addWidget(m_body, 1);
    root->addWidget(m_navBar);
}

void MyHomepage::buildDrawers()
{
    // Left: the parameters page, built the first time the drawer opens (see parasPage()).
    m_left = new SideDrawer(SideDrawer::Side::Left, this);
    m_left->setObjectName(QStringLiteral("leftDrawer"));
    connect(m_left, &SideDrawer::opened, this, [this] {
        auto *paras = static_cast<ParasPage *>(parasPage());
        m_state->leftDrawerOpened();
        paras->pageOpened();
        paras->showTab(m_parasTab);
    });
    connect(m_left, &SideDrawer::closed, this, [this] {
        if (auto *paras = qobject_cast<ParasPage *>(m_parasPage))
            paras->pageClosed();
        m_state->leftDrawerClosed();
    });

    // Right: the debug log in portrait, the gauges in landscape (built when first shown, see
    // drawerGauges()).
    m_right = new SideDrawer(SideDrawer::Side::Right, this);
    m_right->setObjectName(QStringLiteral("rightDrawer"));
    m_rightStack = new QStackedWidget;
    m_logPage = new LogOutputPage(m_ui);
    m_drawerGaugeHolder = new QWidget;
    auto *holder = new QVBoxLayout(m_drawerGaugeHolder);
    holder->addStretch(1);
    holder->addStretch(1);
    m_rightStack->addWidget(m_logPage);
    m_rightStack->addWidget(m_drawerGaugeHolder);
    m_right->setContent(m_rightStack);
    // The log refreshes every 500 ms only while it is on screen.
    connect(m_right, &SideDrawer::opened, this, [this] {
        if (!m_portrait)
            drawerGauges();
        static_cast<LogOutputPage *>(m_logPage)->setOpen(m_portrait);
        rebuild();
    });
    connect(m_right, &SideDrawer::closed, this, [this] { static_cast<LogOutputPage *>(m_logPage)->setOpen(false); });

    m_swipe = new EdgeSwipe(
        this, [this] { openLeftDrawer(m_parasTab); }, [this] { openRightDrawer(); },
        [this] { return m_left->isOpen() || m_right->isOpen(); });
}

QWidget *MyHomepage::parasPage()
{
    // Its tabs, rows and firmware flow cost the first frame a good part of its time and are not on
    // screen until the left drawer opens; built then, they read the motor as it is at that moment.
    if (m_parasPage)
        return m_parasPage;
    ParasPageCallbacks callbacks;
    callbacks.onLogEnabledChanged = [s = m_state.get()](bool enabled) { s->setLogEnabled(enabled); };
    callbacks.onMail = [s = m_state.get()](const QStringList &paths) { s->mailFiles(paths); };
    callbacks.onShare = [s = m_state.get()](const QStringList &paths) { s->shareFiles(paths); };
    callbacks.onOpenRecording = [this](const QString &path) { openReview(path); };
    callbacks.currentLogFile = [s = m_state.get()] {
        const DataLogger &logger = s->dataLogger();
        return logger.opened() ? logger.logPath() : QString();
    };
    auto *paras = new ParasPage(m_state->motor(), m_state->prefs(), m_platform, m_toasts, m_ui, std::move(callbacks));
    paras->setLogEnabled(m_state->prefs().getBool(QStringLiteral("logEnabled")).value_or(true));
    paras->showTab(m_parasTab);
    m_parasPage = paras;
    m_left->setContent(m_parasPage);
    return m_parasPage;
}

GaugePanel *MyHomepage::drawerGauges()
{
    // A second full set of gauges, shown only in the landscape drawer: built when first needed,
    // from the values of that moment, and fed like the portrait set from then on.
    if (m_drawerGauges)
        return m_drawerGauges;
    m_drawerGauges = new GaugePanel(m_ui, 400, 90, m_state->values(), gaugeCallbacks());
    m_drawerGauges->setMinimumHeight(scaled(400 + 90));
    static_cast<QVBoxLayout *>(m_drawerGaugeHolder->layout())->insertWidget(1, m_drawerGauges);
    setStaleLook(m_drawerGauges, valuesStale(m_state->values().link));
    if (GaugeSet *set = m_drawerGauges->current())
        showStateValues(*set);
    return m_drawerGauges;
}

void MyHomepage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QWidget *w = window();
    applyOrientation(w->width() <= w->height());
}

void MyHomepage::applyOrientation(bool portrait)
{
    const bool changed = portrait != m_portrait || !m_charts->parentWidget();
    m_portrait = portrait;
    const QSize size = window()->size();
    if (portrait) {
        m_charts->setPanelSize(ChartPanel::portraitSize(size));
        m_chartSlotPortrait->setMaximumHeight(m_charts->maximumHeight());
        if (m_charts->parentWidget() != m_chartSlotPortrait)
            m_chartSlotPortrait->layout()->addWidget(m_charts);
        m_meter->reclaimCorners();
        m_body->setCurrentIndex(0);
        m_rightStack->setCurrentWidget(m_logPage);
        // Turned with the drawer open: the log takes the gauges' place and must refresh now, as
        // it would have had the drawer opened in portrait.
        static_cast<LogOutputPage *>(m_logPage)->setOpen(m_right->isOpen());
        m_right->setPanelWidth(scaled(280));
    } else {
        m_charts->setPanelSize(ChartPanel::landscapeSize(size));
        if (m_charts->parentWidget() != m_chartSlotLandscape)
            m_chartSlotLandscape->layout()->addWidget(m_charts);
        m_landscapeControls->adopt(m_status, m_wave);
        m_body->setCurrentWidget(m_landscapeBody);
        m_rightStack->setCurrentWidget(m_drawerGaugeHolder);
        if (m_right->isOpen())
            drawerGauges();
        static_cast<LogOutputPage *>(m_logPage)->setOpen(false);
        m_right->setPanelWidth(scaled(450));
    }
    m_charts->show();
    m_left->setPanelWidth(scaled(280));
    if (changed)
        emit orientationChanged(portrait);
}

void MyHomepage::openLeftDrawer(int tab)
{
    m_parasTab = tab;
    static_cast<ParasPage *>(parasPage())->showTab(tab);
    m_right->close();
    m_left->open();
}

void MyHomepage::openRightDrawer()
{
    m_left->close();
    m_right->open();
}

void MyHomepage::showOdriveBrowser()
{
    auto *dialog = new OdriveBrowserDialog(m_state->browserUsb(), m_ui, m_toasts,
                                           m_state->odrivePath, m_state->odriveValue, this);
    dialog->open();
}

void MyHomepage::onPageButton(int index)
{
    switch (index) {
    case 0:
    case 1:
        openLeftDrawer(index);
        break;
    case 2:
        if (m_state->usbMode())
            showOdriveBrowser();
        else
            openLeftDrawer(2);
        break;
    case 3:
        openRightDrawer();
        break;
    default:
        break;
    }
    rebuild();
}

std::optional<MyHomepage::Page> MyHomepage::pageNamed(const QString &name)
{
    static const QHash<QString, Page> pages = {{QStringLiteral("log"), Page::Log},
                                               {QStringLiteral("params"), Page::Params},
                                               {QStringLiteral("drive"), Page::Drive},
                                               {QStringLiteral("data"), Page::Data},
                                               {QStringLiteral("browser"), Page::Browser},
                                               {QStringLiteral("compare"), Page::Compare}};
    if (auto it = pages.constFind(name); it != pages.constEnd())
        return *it;
    return std::nullopt;
}

QStringList MyHomepage::pageNames()
{
    return {QStringLiteral("log"), QStringLiteral("params"), QStringLiteral("drive"), QStringLiteral("data"),
            QStringLiteral("browser"), QStringLiteral("compare")};
}

QString MyHomepage::openPage(Page page)
{
    const bool usb = m_state->usbMode();
    switch (page) {
    case Page::Log:
        if (!m_portrait)
            return QStringLiteral("the debug log is in the right drawer only in portrait; in landscape that drawer holds the gauges");
        onPageButton(3);
        return {};
    case Page::Params:
        onPageButton(0);
        return {};
    case Page::Drive:
        onPageButton(1);
        return {};
    case Page::Data:
        if (usb)
            return QStringLiteral("the data tab does not exist while the motor is connected over USB");
        onPageButton(2);
        return {};
    case Page::Browser:
        if (!usb)
            return QStringLiteral("the ODrive browser exists only while the motor is connected over USB");
        onPageButton(2);
        return {};
    case Page::Compare:
        // From the parameters page, as a technician opens it.
        onPageButton(0);
        static_cast<ParasPage *>(parasPage())->openCompare();
        return {};
    }
    return {};
}

ReviewView *MyHomepage::reviewView() const
{
    return m_review;
}

ReviewView *MyHomepage::openReview(const QString &path)
{
    if (!m_review) {
        // Over everything below the window's title bar, so the window's own buttons stay usable.
        QWidget *area = this;
        while (area->parentWidget() && !area->parentWidget()->isWindow())
            area = area->parentWidget();
        m_review = new ReviewView(m_ui, &m_toasts, m_state->prefs(), area);
        // The debug log keeps which recordings were looked at, as it keeps what was sent.
        // (The page itself says why a file cannot be shown.)
        connect(m_review, &ReviewView::loaded, this, [this](bool ok) {
            const auto shown = m_review->recording();
            if (ok && shown)
                DebugLogger::i(QStringLiteral("Review: showing %1 rows of %2").arg(shown->recording.rows).arg(shown->path));
        });
    }
    DebugLogger::i(QStringLiteral("Review: opening ") + path);
    m_review->show();
    m_review->raise();
    m_review->setFocus();
    m_review->openFile(path);
    return m_review;
}

} // namespace rv

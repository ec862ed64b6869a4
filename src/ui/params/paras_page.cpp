#include "ui/params/paras_page.h"

#include "common/platform_services.h"
#include "common/preferences.h"
#include "logging/debuglogger.h"
#include "motor/motor.h"
#include "paramrows/row_edit.h"
#include "protocol/motor_control_protocol.h"
#include "ui/data/data_log_folder_lister.h"
#include "ui/compare/compare_view.h"
#include "ui/data/data_tab.h"
#include "ui/firmware/firmware_update_flow.h"
#include "ui/params/confirm_dialog.h"
#include "ui/params/paras_action_button.h"
#include "ui/params/params_tab.h"
#include "ui/shell/int_extension.h"
#include "ui/shell/toast_sink.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

// The page's icons are compiled into the static UI library; this keeps them from being dropped.
static void initParamsResources()
{
    static const bool once = [] {
        Q_INIT_RESOURCE(params);
        return true;
    }();
    Q_UNUSED(once);
}

namespace rv {

const QColor ParasPage::kBackground = QColor::fromRgba(0xFF16191E);

namespace {

const QColor kTitleColour(255, 255, 255, 230);
const QColor kDetailColour(255, 255, 255, 150);
// White at 70 %: the RESET question stands out from the dark page behind it.
const QColor kResetDialogBackground(255, 255, 255, 179);

QLabel *makeLabel(QWidget *parent, int designPx, const QColor &colour, bool bold)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(qRound(px(designPx)));
    font.setBold(bold);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

} // namespace

ParasPage::ParasPage(Motor &motor, Preferences &prefs, PlatformServices &platform, ToastSink &toasts,
                     const UiContext &ui, ParasPageCallbacks callbacks, QWidget *parent)
    : QWidget(parent),
      m_motor(motor),
      m_prefs(prefs),
      m_platform(platform),
      m_toasts(toasts),
      m_ui(ui),
      m_callbacks(std::move(callbacks)),
      m_actions(motor),
      m_logFiles(new DataLogFiles(this)),
      m_lister(new DataLogFolderLister(this))
{
    initParamsResources();
    m_logFiles->setFileBeingWritten(m_callbacks.currentLogFile);
    setObjectName(QStringLiteral("parasPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setMinimumWidth(qRound(px(kDesignWidth)));

    m_title = makeLabel(this, 20, kTitleColour, true);
    m_title->setText(local(QStringLiteral("参数配置")));
    m_titleDetail = makeLabel(this, 13, kDetailColour, false);
    m_titleDetail->setObjectName(QStringLiteral("parasTitleDetail"));

    m_tabBar = new QTabBar(this);
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setFocusPolicy(Qt::NoFocus);
    m_bodies = new QStackedWidget(this);
    connect(m_tabBar, &QTabBar::currentChanged, m_bodies, &QStackedWidget::setCurrentIndex);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(qRound(px(16)), qRound(px(12)), qRound(px(16)), qRound(px(8)));
    header->setSpacing(qRound(px(2)));
    // The compare view opens from beside the title: it is about the whole set, not one tab.
    m_compareButton = new QPushButton(local(QStringLiteral("对比")), this);
    m_compareButton->setObjectName(QStringLiteral("parasCompare"));
    m_compareButton->setFocusPolicy(Qt::NoFocus);
    connect(m_compareButton, &QPushButton::clicked, this, [this] { openCompare(); });
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_compareButton);
    header->addLayout(titleRow);
    header->addWidget(m_titleDetail);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(m_tabBar);
    layout->addWidget(m_bodies, 1);

    m_share = new ParasActionButton(QStringLiteral(":/assets/params/share.svg"), local(QStringLiteral("分享")), this);
    m_update = new ParasActionButton(QStringLiteral(":/assets/params/restore.svg"), local(QStringLiteral("升级")), this);
    m_sync = new ParasActionButton(QStringLiteral(":/assets/params/sync.svg"), local(QStringLiteral("同步")), this);
    m_sync->setLongPressEnabled(true);
    connect(m_share, &QAbstractButton::clicked, this, &ParasPage::onShare);
    connect(m_update, &QAbstractButton::clicked, this, &ParasPage::onUpdate);
    connect(m_sync, &QAbstractButton::clicked, this, &ParasPage::onSyncTapped);
    connect(m_sync, &ParasActionButton::longPressed, this, &ParasPage::onSyncLongPressed);

    m_firmware = new FirmwareUpdateFlow(m_motor, m_platform, m_toasts, m_ui, this);
    // The link rows lock while an update runs and unlock when it ends.
    connect(m_firmware, &FirmwareUpdateFlow::runningChanged, this, [this] { refresh(); });

    buildTabs(m_motor.mcp().usbMode());
    refresh();
    followMotor();
}

ParasPage::~ParasPage() = default;

// ---- lifecycle ----

void ParasPage::pageOpened()
{
    m_open = true;
    ++m_opening;
    m_versionsAsked = false;
    m_hardwareVersion.reset();
    m_firmwareVersion.reset();
    m_logFiles->setListing(DataLogListing{});

    // Values other parts of the program wrote since the last load (the home page's LOG choice,
    // the command-line tool) must be seen before the tabs show them.
    m_prefs.reload();
    refresh();

    // The folder is listed on a worker; the listing reaches the tabs in one piece (files and
    // their flags together), unless the drawer closed or opened again meanwhile.
    const int opening = m_opening;
    m_lister->start([documents = m_platform.documentsPath(), ui = m_ui] { return listDataLogFiles(documents, ui); },
                    [this, opening](const DataLogListing &listing) {
                        if (!m_open || opening != m_opening)
                            return;
                        m_logFiles->setListing(listing);
                        refreshTabBodies();
                        emit logListingChanged();
                    });
}

void ParasPage::pageClosed()
{
    m_open = false;
    m_lister->cancel();
    ++m_opening;
    m_versionsAsked = false;
    m_hardwareVersion.reset();
    m_firmwareVersion.reset();
    m_logFiles->setListing(DataLogListing{});
    refreshTabBodies();
    emit logListingChanged();
}

void ParasPage::refresh()
{
    const bool usb = m_motor.mcp().usbMode();
    if (usb != m_builtUsbMode)
        buildTabs(usb);
    if (m_open && usb && m_motor.isConnected() && !m_versionsAsked)
        askDriverVersions();
    refreshTitle();
    refreshTabBodies();
}

void ParasPage::followMotor()
{
    // The page shows what the motor holds: every read refreshes it, whoever asked for the read
    // (the drawer opening, SYNC, RESET, an encoder reset, a zero, the link coming up), so a value
    // changed elsewhere (the command-line tool, another host) shows with the next read. A field
    // being typed in keeps its text (the bindings' focus rule).
    connect(&m_motor, &Motor::parametersRead, this, [this] { refresh(); });
    connect(&m_motor, &Motor::identificationRead, this, [this] { refreshTitle(); });
    connect(&m_motor, &Motor::linkChanged, this, [this] {
        if (!m_motor.isConnected()) {
            // Another driver may answer next: its versions are asked afresh.
            m_versionsAsked = false;
            m_hardwareVersion.reset();
            m_firmwareVersion.reset();
        }
        refresh();
    });
    // Ten times a second: only the live position, and only while the page is on screen.
    connect(&m_motor, &Motor::runtimeRead, this, [this] {
        if (!m_open)
            return;
        for (int i = 0; i < m_bodies->count(); ++i)
            if (auto *rows = qobject_cast<ParamsTab *>(m_bodies->widget(i)))
                rows->refreshCard(paramrows::Card::Zero);
    });
}

void ParasPage::showTab(int requested)
{
    m_tabBar->setCurrentIndex(parasPageTabIndex(m_tabs, requested));
}

void ParasPage::setLogEnabled(bool enabled)
{
    m_logEnabled = enabled;
    refreshTabBodies();
}

// ---- building ----

void ParasPage::buildTabs(bool usbMode)
{
    // Keep the kind of tab on screen across a change of link, when the new mode has it.
    const int shownIndex = m_tabBar->currentIndex();
    const ParasTab shown = shownIndex >= 0 && shownIndex < m_tabs.size() ? m_tabs.at(shownIndex) : ParasTab::Parameters;

    QSignalBlocker blocker(m_tabBar);
    while (m_tabBar->count() > 0)
        m_tabBar->removeTab(0);
    while (QWidget *body = m_bodies->widget(0)) {
        m_bodies->removeWidget(body);
        body->deleteLater();
    }

    m_builtUsbMode = usbMode;
    m_tabs = parasPageTabs(usbMode);
    for (ParasTab tab : m_tabs) {
        m_tabBar->addTab(local(parasTabLabelKey(tab)));
        m_bodies->addWidget(createTabBody(tab, usbMode));
    }
    const int index = std::max(0, static_cast<int>(m_tabs.indexOf(shown)));
    m_tabBar->setCurrentIndex(index);
    m_bodies->setCurrentIndex(index);
    placeActionButtons();
}

QWidget *ParasPage::createTabBody(ParasTab tab, bool usbMode)
{
    Q_UNUSED(usbMode); // the row tabs read the link mode themselves on every refresh
    QWidget *body = nullptr;
    switch (tab) {
    case ParasTab::Parameters:
        body = new MotorParamsTab(m_motor, m_prefs, m_toasts, m_bodies);
        break;
    case ParasTab::Drive:
        body = new DriveTab(m_motor, m_prefs, m_toasts, m_bodies);
        break;
    case ParasTab::Data: {
        auto *data = new DataTab(*m_logFiles, m_toasts, m_ui, m_bodies);
        data->setLogEnabled(m_logEnabled);
        // The box's new state is the page's before the home page hears of it.
        connect(data, &DataTab::logEnabledClicked, this, [this](bool enabled) {
            setLogEnabled(enabled);
            if (m_callbacks.onLogEnabledChanged)
                m_callbacks.onLogEnabledChanged(enabled);
        });
        connect(data, &DataTab::mailRequested, this, [this](const QStringList &paths) {
            if (m_callbacks.onMail)
                m_callbacks.onMail(paths);
        });
        connect(data, &DataTab::shareRequested, this, [this](const QStringList &paths) {
            if (m_callbacks.onShare)
                m_callbacks.onShare(paths);
        });
        connect(data, &DataTab::openRequested, this, [this](const QString &path) {
            if (m_callbacks.onOpenRecording)
                m_callbacks.onOpenRecording(path);
        });
        body = data;
        break;
    }
    }
    if (auto *rows = qobject_cast<ParamsTab *>(body)) {
        // A dropdown or switch changed what other fields show: the other tabs follow.
        connect(rows, &ParamsTab::refreshRequested, this, [this, rows] { refreshTabBodies(rows); });
    }
    body->setProperty("parasTab", static_cast<int>(tab));
    return body;
}

void ParasPage::refreshTitle()
{
    std::optional<DriverVersions> versions;
    if (m_hardwareVersion && m_firmwareVersion)
        versions = DriverVersions{*m_hardwareVersion, *m_firmwareVersion};
    const QString detail =
        parasPageTitleDetail(m_motor.isConnected(), m_builtUsbMode, m_motor.manufacture(), versions);
    m_titleDetail->setText(detail);
    m_titleDetail->setVisible(!detail.isEmpty());
}

void ParasPage::refreshTabBodies(QWidget *except)
{
    for (int i = 0; i < m_bodies->count(); ++i) {
        QWidget *body = m_bodies->widget(i);
        if (body == except)
            continue;
        if (auto *rows = qobject_cast<ParamsTab *>(body))
            rows->refresh();
        else if (auto *data = qobject_cast<DataTab *>(body))
            data->setLogEnabled(m_logEnabled);
    }
}

void ParasPage::askDriverVersions()
{
    m_versionsAsked = true;
    const int opening = m_opening;
    QPointer<ParasPage> self(this);
    // Over USB an answer may come more than once; the last one of this opening stands.
    m_motor.getHardwareVersion([self, opening](const QString &version) {
        if (!self || opening != self->m_opening)
            return;
        self->m_hardwareVersion = version;
        self->refreshTitle();
    });
    m_motor.getFirmwareVersion([self, opening](const QString &version) {
        if (!self || opening != self->m_opening)
            return;
        self->m_firmwareVersion = version;
        self->refreshTitle();
    });
}

// ---- actions ----

void ParasPage::onShare()
{
    m_actions.share();
}

void ParasPage::onUpdate()
{
    if (m_motor.mcp().usbMode()) {
        auto *dialog = new ConfirmDialog(local(QStringLiteral("进入DFU模式升级")),
                                         local(QStringLiteral("进入DFU模式后请使用国民下载软件升级，是否继续？")),
                                         local(QStringLiteral("进入")), local(QStringLiteral("取消")), std::nullopt,
                                         this);
        connect(dialog->acceptButton(), &QPushButton::clicked, this, [this, dialog] {
            // The question goes away before the driver leaves for its bootloader.
            dialog->accept();
            m_actions.enterDfuConfirmed();
        });
        openConfirmDialog(dialog);
        return;
    }
    m_firmware->updateRequested();
}

void ParasPage::onSyncTapped()
{
    // The text under the cursor is taken first; any text that cannot be stored stops the whole
    // SYNC, so the motor never gets half of what the technician meant to send.
    QStringList invalid;
    for (int i = 0; i < m_bodies->count(); ++i)
        if (auto *rows = qobject_cast<ParamsTab *>(m_bodies->widget(i)))
            invalid += rows->finishEditingAndListInvalid();
    if (!invalid.isEmpty()) {
        const QString refusal = paramrows::syncRefusalText(invalid, m_ui);
        DebugLogger::w(refusal);
        m_toasts.warningToast(refusal);
        return;
    }
    m_actions.sync();
}

void ParasPage::onSyncLongPressed()
{
    const QString title = local(QStringLiteral("重置参数？"));
    auto *dialog = new ConfirmDialog(title, local(QStringLiteral("重置参数后，请断电重启，并重新校准电机，是否继续？")),
                                     local(QStringLiteral("确定")), local(QStringLiteral("取消")),
                                     kResetDialogBackground, this);
    connect(dialog->acceptButton(), &QPushButton::clicked, this, [this, dialog] {
        m_actions.resetConfirmed();
        dialog->accept();
    });
    openConfirmDialog(dialog);
}

void ParasPage::openConfirmDialog(ConfirmDialog *dialog)
{
    if (m_dialog) {
        // One question at a time.
        dialog->deleteLater();
        return;
    }
    m_dialog = dialog;
    dialog->open();
}

// ---- queries and layout ----

ConfirmDialog *ParasPage::openDialog() const
{
    return m_dialog;
}

CompareView *ParasPage::compareView() const
{
    return m_compare;
}

CompareView *ParasPage::openCompare()
{
    if (!m_compare) {
        // Over everything below the window's title bar, so the window's own buttons stay usable.
        QWidget *area = this;
        while (area->parentWidget() && !area->parentWidget()->isWindow())
            area = area->parentWidget();
        m_compare = new CompareView(m_motor, m_platform, m_toasts, m_ui, area);
    }
    m_compare->show();
    m_compare->raise();
    return m_compare;
}

QString ParasPage::titleText() const
{
    return m_title->text();
}

QString ParasPage::titleDetailText() const
{
    return m_titleDetail->text();
}

QStringList ParasPage::tabLabels() const
{
    QStringList out;
    for (int i = 0; i < m_tabBar->count(); ++i)
        out.append(m_tabBar->tabText(i));
    return out;
}

int ParasPage::currentTabIndex() const
{
    return m_tabBar->currentIndex();
}

QWidget *ParasPage::tabBody(ParasTab tab) const
{
    const int index = static_cast<int>(m_tabs.indexOf(tab));
    return index < 0 ? nullptr : m_bodies->widget(index);
}

void ParasPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeActionButtons();
}

void ParasPage::placeActionButtons()
{
    const QSize button = m_sync->sizeHint();
    const int margin = qRound(px(16));
    const int gap = qRound(px(10));
    int x = width() - margin - button.width();
    const int y = height() - margin - button.height();
    for (ParasActionButton *b : {m_sync, m_update, m_share}) {
        b->setGeometry(QRect(QPoint(x, y), button));
        b->raise();
        x -= button.width() + gap;
    }
}

} // namespace rv

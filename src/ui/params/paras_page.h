#pragma once

#include "common/localizations.h"
#include "paramrows/data_log_selection.h"
#include "paramrows/param_actions.h"
#include "paramrows/paras_page_model.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace rv {

class CompareView;
class ConfirmDialog;
class DataLogFolderLister;
class FirmwareUpdateFlow;
class Motor;
class ParasActionButton;
class PlatformServices;
class Preferences;
class ToastSink;

// What the parameters page asks of the home page that hosts it.
struct ParasPageCallbacks
{
    // The data tab's LOG box: the home page stores the value (its state and "logEnabled").
    std::function<void(bool enabled)> onLogEnabledChanged;
    // The data tab's MAIL and SHARE buttons, with the chosen files' full paths.
    std::function<void(const QStringList &paths)> onMail;
    std::function<void(const QStringList &paths)> onShare;
    // The data tab's OPEN with the one chosen file's full path: show the recording.
    std::function<void(const QString &path)> onOpenRecording;
    // The file the data logger is writing now (empty when none): the data tab never deletes it.
    std::function<QString()> currentLogFile;
};

// The parameters page: the home page's left drawer. A title (with the driver's identification
// while a motor is connected), a tab per part of the configuration (motor parameters, drive,
// and over serial/bridge the data logs), and three floating actions: SHARE the parameters,
// UPDATE the firmware (DFU over USB), SYNC the edits to the motor, with a long press on SYNC for
// RESET to factory values.
//
// The widget lives as long as the drawer; the drawer tells it when it opens and closes, and the
// home page calls refresh() whenever it rebuilds. The page holds no copy of any parameter, and
// what it decides (tabs, title, listing, the action sequences) lives in paramrows/.
class ParasPage : public QWidget
{
    Q_OBJECT

public:
    static const QColor kBackground;  // 0xFF16191E
    static constexpr int kDesignWidth = 280;

    ParasPage(Motor &motor, Preferences &prefs, PlatformServices &platform, ToastSink &toasts,
              const UiContext &ui, ParasPageCallbacks callbacks, QWidget *parent = nullptr);
    ~ParasPage() override;

    // The drawer opened: a fresh page state. The preferences are reloaded first (other parts of
    // the program write them), then the data-log folder is listed; over USB the driver's versions
    // are asked once for this opening.
    void pageOpened();
    // The drawer closed: the listing, its check marks and the cached versions are dropped.
    void pageClosed();
    bool isOpen() const { return m_open; }
    // Re-reads the link mode (a changed mode changes the tab set), the title and every field.
    void refresh();
    // Shows the tab for a request (0 motor parameters, 1 drive, 2 data); a tab the link mode
    // lacks shows the first one.
    void showTab(int requested);

    // Data logging on or off, shown on the data tab (the "logEnabled" preference).
    void setLogEnabled(bool enabled);
    bool logEnabled() const { return m_logEnabled; }
    // The data-log files of this opening with their checks, as the data tab shows them.
    DataLogListing logListing() const { return m_logFiles->listing(); }

    // For tests and the home page.
    QString titleText() const;
    QString titleDetailText() const;
    QList<ParasTab> tabs() const { return m_tabs; }
    QStringList tabLabels() const;
    int currentTabIndex() const;
    QWidget *tabBody(ParasTab tab) const;
    ParasActionButton *shareButton() const { return m_share; }
    ParasActionButton *updateButton() const { return m_update; }
    ParasActionButton *syncButton() const { return m_sync; }
    // UPDATE over serial/bridge: the firmware update from the picker to its end.
    FirmwareUpdateFlow *firmwareFlow() const { return m_firmware; }
    // The confirmation on screen (RESET or DFU), if any.
    ConfirmDialog *openDialog() const;
    // Opens the compare view over the whole window (or shows the one already open).
    CompareView *openCompare();
    CompareView *compareView() const;
    QPushButton *compareButton() const { return m_compareButton; }

signals:
    // The listing of the data-log folder ended (files and flags together).
    void logListingChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Refreshes on the Motor's reads and link changes.
    void followMotor();
    void buildTabs(bool usbMode);
    QWidget *createTabBody(ParasTab tab, bool usbMode);
    void refreshTitle();
    // Every tab but `except` shows the present values again.
    void refreshTabBodies(QWidget *except = nullptr);
    void askDriverVersions();
    void placeActionButtons();

    void onShare();
    void onUpdate();
    void onSyncTapped();
    void onSyncLongPressed();
    void openConfirmDialog(ConfirmDialog *dialog);

    QString local(const QString &text) const { return m_ui.toLocal(text); }

    Motor &m_motor;
    Preferences &m_prefs;
    PlatformServices &m_platform;
    ToastSink &m_toasts;
    UiContext m_ui;
    ParasPageCallbacks m_callbacks;
    ParamActions m_actions;

    bool m_open = false;
    bool m_logEnabled = true;
    DataLogFiles *m_logFiles; // the data tab's files, checks and deletions; outlives a rebuilt tab
    DataLogFolderLister *m_lister; // lists the folder off the window's thread
    // The driver's versions for this opening: asked at most once, kept until the drawer closes.
    bool m_versionsAsked = false;
    std::optional<QString> m_hardwareVersion;
    std::optional<QString> m_firmwareVersion;
    int m_opening = 0; // tells a late version answer from a previous opening

    bool m_builtUsbMode = false;
    QList<ParasTab> m_tabs;
    QLabel *m_title;
    QLabel *m_titleDetail;
    QTabBar *m_tabBar;
    QStackedWidget *m_bodies;
    ParasActionButton *m_share;
    ParasActionButton *m_update;
    ParasActionButton *m_sync;
    FirmwareUpdateFlow *m_firmware;
    QPointer<ConfirmDialog> m_dialog;
    QPushButton *m_compareButton;
    QPointer<CompareView> m_compare;
};

} // namespace rv

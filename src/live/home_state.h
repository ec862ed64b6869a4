#pragma once

#include "common/localizations.h"
#include "common/number.h"
#include "live/drive_control.h"
#include "live/drive_motor.h"
#include "live/live_pipeline.h"
#include "live/live_sink.h"
#include "live/live_values.h"
#include "transport/serial_port_driver.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

namespace rv {

class Clock;
class DataLogger;
class Motor;
class MotorUi;
class PlatformServices;
class Preferences;
class UsbWorker;

// What the home page's state needs from the program around it. References outlive the state.
struct HomeEnvironment
{
    UiContext uiContext;
    const Clock &clock;          // the motor's engine and the targets' throttling
    PlatformServices &platform;  // documents folder, share sheet, mail composer
    MotorUi *motorUi = nullptr;  // the motor model's toasts and calibration dialog
    QString prefsPath;           // empty: Preferences::defaultFilePath()
};

// The home page's state without widgets. It opens the preferences, creates the one Motor and the
// one DataLogger for the life of the window, registers the motor's four callbacks and turns them
// into calls on the page's LiveSink (the live pipeline); the page forwards its controls here
// (DriveControl). The page reads values() when it builds a gauge or a label.
//
// Start-up order: preferences, Motor (which starts looking for a motor at once), DataLogger, the
// four callbacks; then, with the store open, the ramp durations, the nine fixed data-log signals
// saved to the store, the chart series 200 ms later, and the data-log switch.
class HomeState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kChartSeriesDelayMs = 200;
    static constexpr int kDataLogConfigDelayMs = 80; // after an ASPEP connection

    // `serialDriver` null: the system's serial ports.
    HomeState(const HomeEnvironment &environment, LiveSink &sink,
              std::unique_ptr<SerialPortDriver> serialDriver = nullptr, QObject *parent = nullptr);
    ~HomeState() override;

    Motor &motor() { return *m_motor; }
    const Motor &motor() const { return *m_motor; }
    // The USB link the ODrive browser reads and writes endpoints over.
    UsbWorker &browserUsb();
    DataLogger &dataLogger() { return *m_dataLogger; }
    Preferences &prefs() { return *m_prefs; }
    const LiveValues &values() const { return m_values; }
    DriveControl &drive() { return *m_drive; }
    LivePipeline &pipeline() { return *m_pipeline; }
    // The link runs over USB (read at each call, never cached).
    bool usbMode() const;

    // ---- the page's controls (forwarded to DriveControl) ----
    void onSpeedTarget(double rpm) { m_drive->speedTarget(rpm); }
    void onTorqueTarget(double nm) { m_drive->torqueTarget(nm); }
    void onPositionTarget(double degrees) { m_drive->positionTarget(degrees); }
    void onPositionDrag(double degrees) { m_drive->positionDrag(degrees); }
    void onMitPositionTarget(double degrees) { m_drive->mitPositionTarget(degrees); }
    void onMitParameters(double degrees, double speedFF, double torqueFF, double kp, double kd)
    {
        m_drive->mitParameters(degrees, speedFF, torqueFF, kp, kd);
    }
    void onButtonStartStop() { m_drive->startStop(); }
    void onIndicatorTap() { m_drive->indicatorTap(); }
    void switchMode(int mode) { m_drive->switchMode(mode); }

    // ---- drawers and the data tab ----
    // Left drawer opened: the parameters are read again.
    void leftDrawerOpened();
    // Left drawer closed: parameters to the preferences, the store reloaded, the ramps read again.
    void leftDrawerClosed();
    // The data tab's LOG switch: kept and stored under "logEnabled".
    void setLogEnabled(bool enabled);
    // MAIL and SHARE of the data tab: a warning toast with the file list, then the data logger's
    // mail or share.
    void mailFiles(const QStringList &paths);
    void shareFiles(const QStringList &paths);

    // The ODrive browser's path (member names from the top level down) and value, kept while the
    // page lives, also across USB reconnections. No value: the field shows empty.
    QStringList odrivePath;
    std::optional<Number> odriveValue = Number::integer(0);

    // ---- the motor's callbacks (public so tests can run one at a moment they choose) ----
    void _onMotorConnected();
    void _onParametersRetrieved();
    void _onRuntimeStatus();
    void _onDataLog(const DataLogSamples &samples);
    void _onDataLogCfgChanged(const QList<int> &list);
    void _configChartDataSeries();

private:
    void onStoreOpen();
    RuntimeInput runtimeInput() const;

    UiContext m_ui;
    LiveSink &m_sink;
    LiveValues m_values;
    std::unique_ptr<Preferences> m_prefs; // before the Motor, which keeps a reference to it
    std::unique_ptr<Motor> m_motor;
    std::unique_ptr<DataLogger> m_dataLogger;
    std::unique_ptr<MotorDrive> m_motorDrive;
    std::unique_ptr<LivePipeline> m_pipeline;
    std::unique_ptr<DriveControl> m_drive;
    QTimer m_seriesTimer;
    QTimer m_configTimer;
};

} // namespace rv

// The home page's state: owner of the Motor and the DataLogger, receiver of the motor's callbacks.
#include "live/home_state.h"

#include "common/clock.h"
#include "common/preferences.h"
#include "logging/datalogger.h"
#include "logging/debuglogger.h"
#include "motor/motor.h"
#include "protocol/motor_control_protocol.h"
#include "protocol/usb_session.h"
#include "transport/serial_port_driver.h"

namespace rv {

HomeState::HomeState(const HomeEnvironment &environment, LiveSink &sink,
                     std::unique_ptr<SerialPortDriver> serialDriver, QObject *parent)
    : QObject(parent), m_ui(environment.uiContext), m_sink(sink)
{
    // The store first: the Motor keeps a reference to it for its whole life.
    m_prefs = std::make_unique<Preferences>(environment.prefsPath.isEmpty() ? Preferences::defaultFilePath()
                                                                            : environment.prefsPath);
    // A settings file the program cannot use is said once, when the window is up.
    m_prefs->setProblemHandler([this](const QString &problemKey, const QString &path) {
        const QString text = m_ui.toLocal(problemKey) + QStringLiteral(" — ") + m_ui.toLocal(Preferences::kNotSavedKey)
                             + QStringLiteral(": ") + path;
        QTimer::singleShot(0, this, [this, text] { m_sink.showAlarmToast(text); });
    });
    if (!serialDriver)
        serialDriver = createSystemSerialPortDriver();
    m_motor = std::make_unique<Motor>(
        MotorEnvironment{environment.uiContext, *m_prefs, environment.clock, environment.platform, environment.motorUi},
        std::move(serialDriver));
    m_dataLogger = std::make_unique<DataLogger>(environment.platform, m_prefs.get(), &environment.clock);
    // A full disk ends the recording; the technician must know the file stops there.
    m_dataLogger->setStopHandler([this](const QString &reason) {
        m_sink.showAlarmToast(m_ui.toLocal(DataLogger::kRecordingStoppedKey) + QStringLiteral(": ") + reason);
    });
    m_motorDrive = std::make_unique<MotorDrive>(*m_motor);
    m_pipeline = std::make_unique<LivePipeline>(m_values, m_sink, m_dataLogger.get(), m_ui);
    m_drive = std::make_unique<DriveControl>(*m_motorDrive, m_values, m_sink, environment.clock, m_ui);
    m_drive->setOnModeSet([this] { _configChartDataSeries(); });

    m_motor->setCallbacks([this] { _onMotorConnected(); }, [this] { _onParametersRetrieved(); },
                          [this] { _onRuntimeStatus(); },
                          [this](const DataLogSamples &samples) { _onDataLog(samples); });

    m_seriesTimer.setSingleShot(true);
    m_seriesTimer.setInterval(kChartSeriesDelayMs);
    connect(&m_seriesTimer, &QTimer::timeout, this, &HomeState::_configChartDataSeries);
    m_configTimer.setSingleShot(true);
    m_configTimer.setInterval(kDataLogConfigDelayMs);
    connect(&m_configTimer, &QTimer::timeout, this, [this] { _onDataLogCfgChanged(m_values.dataLogCfg); });

    onStoreOpen();
}

HomeState::~HomeState()
{
    // A STOP still waiting for its ramps goes out now, while the link is open: left to its timer
    // it would die with the page and leave the motor enabled.
    m_drive->sendPendingStopNow();
    // Nothing the Motor reports while it shuts its link down may reach the parts going away, and
    // the drive control's timers and reads must not reach the Motor.
    m_motor->setCallbacks({}, {}, {}, {});
    m_drive.reset();
}

UsbWorker &HomeState::browserUsb()
{
    return m_motor->mcp().usbSession().worker();
}

bool HomeState::usbMode() const
{
    return m_motor->mcp().usbMode();
}

void HomeState::onStoreOpen()
{
    m_pipeline->loadRampDuration(*m_prefs);
    // Every start records the same nine signals; the stored list is written for other tools and
    // never read back.
    m_values.dataLogCfg = fixedDataLogConfig();
    m_pipeline->saveDataLogCfgPrefs(*m_prefs, m_values.dataLogCfg);
    m_seriesTimer.start();
    m_pipeline->loadLogEnabled(*m_prefs);
}

RuntimeInput HomeState::runtimeInput() const
{
    RuntimeInput input;
    const Motor &motor = *m_motor;
    input.reg = [&motor](int id) { return motor.getRuntimeReg(id); };
    input.usbMode = usbMode();
    input.linkUp = motor.isConnected();
    const MotorUnits units = motor.units();
    input.gearRatio = units.gearRatio();
    input.torqueConstant = units.torqueConstant();
    const auto nominal = [&](int id, double fallback) {
        const std::optional<Number> value = parameterValue(motor.parameters(), id);
        return value ? value->toDouble() : fallback;
    };
    input.nominalBusVoltage = nominal(6, 48);
    input.nominalCurrent = nominal(1, 24);
    return input;
}

// ---------------------------------------------------------------------------------------------
// Motor callbacks

void HomeState::_onMotorConnected()
{
    m_pipeline->onLinkConnected();
    // The legend of the angle chart depends on the link, so that chart starts over with the
    // link's names. The other three keep their points: the last seconds before a loss are what a
    // technician looks at after it.
    if (m_sink.chartShown(LiveChart::Angles))
        m_sink.setChartSeries(LiveChart::Angles, LivePipeline::chartSeriesNames(LiveChart::Angles, usbMode()));
    m_sink.rebuild();
    if (usbMode()) {
        m_configTimer.stop();
        m_drive->onConnected();
    } else {
        m_configTimer.start();
    }
}

void HomeState::_onParametersRetrieved()
{
    m_pipeline->onParametersRetrieved(m_motor->parameters(), usbMode());
}

void HomeState::_onRuntimeStatus()
{
    const bool wasRunning = m_values.running;
    m_pipeline->onRuntimeStatus(runtimeInput());
    if (!m_motor->isConnected())
        m_drive->onDisconnected();
    if (wasRunning != m_values.running)
        m_drive->onRunningChanged(m_values.running);
}

void HomeState::_onDataLog(const DataLogSamples &samples)
{
    const MotorUnits units = m_motor->units();
    m_pipeline->onDataLog(samples, DataLogUnits{units.gearRatio(), units.torqueConstant()});
}

void HomeState::_onDataLogCfgChanged(const QList<int> &list)
{
    m_values.dataLogCfg = list;
    m_motor->configDataLog(list);
    m_pipeline->saveDataLogCfgPrefs(*m_prefs, list);
}

void HomeState::_configChartDataSeries()
{
    m_pipeline->configChartDataSeries(usbMode());
}

// ---------------------------------------------------------------------------------------------
// Drawers and the data tab

void HomeState::leftDrawerOpened()
{
    m_motor->retrieveParameters();
}

void HomeState::leftDrawerClosed()
{
    m_motor->updateParametesInPrefs();
    m_prefs->reload();
    m_pipeline->loadRampDuration(*m_prefs);
}

void HomeState::setLogEnabled(bool enabled)
{
    m_values.logEnabled = enabled;
    m_prefs->setBool(QString::fromLatin1(LivePipeline::kLogEnabledKey), enabled);
}

void HomeState::mailFiles(const QStringList &paths)
{
    m_sink.showToast(MotorToastKind::Warning,
                     m_ui.toLocal(QStringLiteral("文件位于下述位置：")) + DataLogger::pathListText(paths), false);
    m_dataLogger->sendMail(paths);
}

void HomeState::shareFiles(const QStringList &paths)
{
    m_sink.showToast(MotorToastKind::Warning,
                     m_ui.toLocal(QStringLiteral("文件位于下述位置：")) + DataLogger::pathListText(paths), false);
    m_dataLogger->share(paths);
}

} // namespace rv

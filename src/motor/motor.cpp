// The Motor's life: construction, the link events and the 100 ms status checker.
#include "motor/motor.h"

#include "common/preferences.h"
#include "common/scheduler.h"
#include "firmware/firmware_updater.h"
#include "logging/debuglogger.h"
#include "motor/motor_state.h"
#include "motor/motor_ui.h"
#include "motor/parameter_catalogue.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_port_driver.h"
#include "transport/serial_transport.h"

#include <QPointer>

namespace rv {

namespace {

constexpr int kFirmwareVersionKey = 33;
constexpr int kModelKey = 225;

} // namespace

Motor::Motor(const MotorEnvironment &environment, std::unique_ptr<SerialPortDriver> serialDriver, QObject *parent)
    : QObject(parent),
      m_uiContext(environment.uiContext),
      m_prefs(environment.prefs),
      m_clock(environment.clock),
      m_platform(environment.platform),
      m_scheduler(environment.scheduler ? *environment.scheduler : Scheduler::system()),
      m_ui(environment.ui ? *environment.ui : static_cast<MotorUi &>(m_nullUi)),
      m_errors(environment.uiContext, m_ui),
      m_parameters(defaultParameters()),
      m_manufacture{{kFirmwareVersionKey, QStringLiteral("0.0")}, {kModelKey, QStringLiteral("Drellwyn")}},
      m_userCommands([this] { return m_mcp && m_mcp->usbMode(); })
{
    // The store is open already (the caller owns it), so the saved values are in place before
    // any page or motor reply can see the set.
    loadParametersFromPrefs(m_parameters, m_prefs);

    m_mcp = std::make_unique<MotorControlProtocol>(m_uiContext, m_prefs, environment.clock, std::move(serialDriver));
    m_mcp->setCallbacks([this] { _onLinkConnected(); }, [this] { _onLinkDisconnected(); },
                        [this] { _onLinkBeacon(); }, [this] { _onLinkPing(); },
                        [this](quint32 timestamp, quint16 trailer, const QByteArray &payload) {
                            _onDataLogPacket(timestamp, trailer, payload);
                        },
                        [this](int code) { _onError(code); });
    // A port the account may not open is the one link failure the user can fix on the spot.
    m_userCommands.setHeld([this] { return m_mcp->linkHeld(); });
    m_mcp->serialTransport().setAccessDeniedHandler([this](const QString &message) { m_ui.errorToast(message); });

    m_statusCheckTimer.setInterval(kStatusCheckPeriodMs);
    QObject::connect(&m_statusCheckTimer, &QTimer::timeout, this, &Motor::statusCheckTick);
    _initStatusChecker();
}

Motor::~Motor()
{
    // The link shutting down below must not reach views that watch this Motor half-destroyed.
    blockSignals(true);
    m_statusCheckTimer.stop();
    m_firmwareUpdater.reset(); // it restarts the engine's supervision when cut off mid-update
    m_mcp.reset();
}

void Motor::setCallbacks(Callback onConnected, Callback onParametersRetrieved, Callback onRuntimeStatus,
                         DataLogSamplesCallback onDataLog)
{
    m_onConnected = std::move(onConnected);
    m_onParametersRetrieved = std::move(onParametersRetrieved);
    m_onRuntimeStatus = std::move(onRuntimeStatus);
    m_onDataLog = std::move(onDataLog);
}

bool Motor::isConnected() const
{
    return m_mcp->isConnected();
}

bool Motor::usbMode() const
{
    return m_mcp->usbMode();
}

std::optional<Number> Motor::getRuntimeReg(int id) const
{
    return rv::getRuntimeReg(m_runtime.runtimeRegs, id);
}

Number Motor::_transformData(int id, const Number &raw)
{
    return transformData(id, raw, m_parameters, m_runtime, usbMode());
}

QString Motor::fault2String(const Number &value, int word) const
{
    return rv::fault2String(value, word, usbMode());
}

QString Motor::oId2String(int id)
{
    return rv::oId2String(id);
}

void Motor::_onError(int code, const QString &errMsg)
{
    m_errors.report(code, errMsg);
}

void Motor::later(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Link events

void Motor::_onLinkConnected()
{
    const QString text = local(QStringLiteral("电机连接成功! 正在获取电机参数..."));
    m_ui.showLinkToast(MotorToastKind::Success, text);
    m_linkValuesHeld = true;
    DebugLogger::i(text);
    m_dataLogWatch.reset();
    if (m_onConnected)
        m_onConnected();
    QPointer<Motor> self(this);
    m_mcp->cmdGetDirection([self](int direction) {
        if (self)
            self->m_direction = direction;
    });
    retrieveParameters();
    if (!usbMode())
        retrieveManufacture();
    emit linkChanged();
}

void Motor::_onLinkDisconnected()
{
    m_ready = false;
    m_readThisLink = false;
    m_identificationThisLink = false;
    m_dataLogWatch.reset();
    const QString text = local(QStringLiteral("电机失去连接!"));
    m_ui.showLinkToast(MotorToastKind::Warning, text);
    DebugLogger::w(text);
    forgetLinkValues();
    // The state register shows STOP.
    m_runtime.runtimeRegs.insert(reg::State | kMotorBit, Number::integer(motor_state::Stopping));
    if (m_onRuntimeStatus)
        m_onRuntimeStatus();
    emit linkChanged();
}

void Motor::forgetLinkValues()
{
    if (!m_linkValuesHeld)
        return;
    m_linkValuesHeld = false;
    // What the lost link read belongs to that motor and its link mode: a USB reading taken for
    // the next link's (volts divided as tenths), or a USB set shown in serial rows and sent back
    // by SYNC, would be values no motor holds. The set goes back to what a start finds.
    m_runtime = RuntimeState{};
    m_parameters = defaultParameters();
    loadParametersFromPrefs(m_parameters, m_prefs);
    m_retrievedParameters.clear();
}

void Motor::_onLinkBeacon()
{
    DebugLogger::d(local(QStringLiteral("BEACON电机")));
    const QString text = local(QStringLiteral("尝试连接电机..."));
    m_ui.infoToast(text);
    DebugLogger::i(text);
}

void Motor::_onLinkPing()
{
    DebugLogger::d(local(QStringLiteral("PING电机")));
}

// ---------------------------------------------------------------------------------------------
// Status checker

void Motor::_initStatusChecker()
{
    m_statusCheckTimer.start();
}

void Motor::_cancelStatusChecker()
{
    m_statusCheckTimer.stop();
}

void Motor::statusCheckTick()
{
    if (!isConnected())
        return;
    if (!m_ready) {
        // One parameter read at a time: its reply shares the user-command slot, so a second read
        // would only take it over. The identification read and the data-log configuration go
        // with each parameter read.
        if (m_userCommands.pending(QStringLiteral("retrieveParameters")))
            return;
        retrieveParameters();
        if (!usbMode()) {
            retrieveManufacture();
            QTimer::singleShot(kDataLogConfigDelayMs, this, [this] {
                const QList<int> ids = m_dataLog.config();
                configDataLog(ids);
            });
        }
    } else if (!m_calibrating) {
        if (!usbMode())
            checkDataLogFlow();
        if (m_ready)
            retrieveRuntimeStatus();
    }
}

} // namespace rv

/*
 * Carries out the USB transport's operations as reads, writes and calls on the device's endpoint
 * tree, which connect() fetches and keeps as m_root. oGet, oSet and oCall look up a node by path
 * and act on its type string. The command operations build on them through writeInt, writeReal,
 * call and readInteger. Each one wraps its requests in a UsbWireCheck, which is constructed before
 * the first request and asked after the last. canSend() gates every request on the interrupt flag
 * and the ODrive connection, and readOnWire bypasses the typed reads so oSetZero can see whether
 * the device really answered.
 */
#include "transport/usb_transport.h"

#include "logging/debuglogger.h"
#include "odrive/json_interface.h"
#include "odrive/usb_bulk_device.h"

#include <bit>
#include <cstdint>

namespace rv {

namespace {

// Values the device's axis state machine understands.
constexpr int kAxisStateIdle = 1;
constexpr int kAxisStateFullCalibration = 3;
constexpr int kAxisStateClosedLoop = 8;

// Dotted member chains from the tree's root; endpointPath splits them again on each use.
constexpr const char *kRequestedState = "axis0.requested_state";
constexpr const char *kMotorPreCalibrated = "axis0.motor.config.pre_calibrated";
constexpr const char *kEncoderPreCalibrated = "axis0.encoder.config.pre_calibrated";
constexpr const char *kInputMode = "axis0.controller.config.input_mode";
constexpr const char *kControlMode = "axis0.controller.config.control_mode";
constexpr const char *kPosEstimate = "axis0.encoder.pos_estimate";
constexpr const char *kIndexOffset = "axis0.encoder.config.index_offset";

// Compared with Endpoint::type() by exact text; only this type string is treated as a float, while
// integer types are recognised by Endpoint::isIntegerType.
const QString kFloatType = QStringLiteral("float");

using WireCheck = UsbWireCheck;

} // namespace

// Both constructors start with a root that has no id and no children, so isConnected() stays false
// until connect() has fetched a tree.
UsbTransport::UsbTransport(const UiContext &uiContext)
    : m_ui(uiContext), m_odrv(std::make_unique<ODrive>(uiContext)),
      m_root(std::make_unique<Endpoint>(m_odrv.get(), Endpoint::kNoId, QString()))
{
}

UsbTransport::UsbTransport(const UiContext &uiContext, std::unique_ptr<UsbBulkDevice> device)
    : m_ui(uiContext), m_odrv(std::make_unique<ODrive>(uiContext, std::move(device))),
      m_root(std::make_unique<Endpoint>(m_odrv.get(), Endpoint::kNoId, QString()))
{
}

UsbTransport::~UsbTransport()
{
    // The tree refers to the connection; let it go first.
    m_root.reset();
}

// The snapshot is taken here, so a check must be constructed before the operation's first request;
// a check made afterwards would not see failures that came before it.
UsbWireCheck::UsbWireCheck(const UsbTransport &transport)
    : m_transport(transport),
      m_wasConnected(transport.odrive().isConnected()),
      m_errorsBefore(transport.odrive().errorCount())
{
}

bool UsbWireCheck::ok() const
{
    const ODrive &odrv = m_transport.odrive();
    // Example: an error count of 5 at construction and 6 now means one request failed, so this is
    // false although the device stayed connected; an interrupt during the operation also makes it
    // false.
    return m_wasConnected && !m_transport.interrupted() && odrv.isConnected() && odrv.errorCount() == m_errorsBefore;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

bool UsbTransport::isAvailable()
{
    return m_odrv->isAvailable();
}

bool UsbTransport::isConnected() const
{
    // A freshly constructed or restarted root has no children, so an interface that has been
    // claimed but has no fetched description reads as not connected.
    return m_odrv->isConnected() && m_root->hasChildren();
}

bool UsbTransport::connect()
{
    if (interrupted())
        return false;
    // The ODrive is claimed only when needed, but the fetch below runs whenever the device is
    // claimed, so a call while connected refreshes both the tree and m_json.
    if (!isConnected())
        m_odrv->connect();
    if (m_odrv->isConnected()) {
        // The predicate lets a fetch in progress give up once interrupt() has been called from
        // another thread.
        auto fetched = getJsonInterface(*m_odrv, [this] { return interrupted(); });
        if (fetched) {
            JsonInterface result = std::move(fetched).value();
            // The root and the JSON are replaced together, and only on success, so they always
            // describe the same fetch.
            m_root = std::move(result.root);
            m_json = std::move(result.json);
        } else {
            // A device that cannot give its description now is not answering. The tree of an
            // earlier fetch would make it look connected, and the program would announce a
            // connection in the middle of the silence; it is let go of until it answers again.
            m_odrv->disconnect();
        }
    }
    return isConnected();
}

void UsbTransport::restart()
{
    m_odrv->disconnect();
    // The new, childless root makes isConnected() false; the nodes of the old tree are released
    // here.
    m_root = std::make_unique<Endpoint>(m_odrv.get(), 0, QString());
}

void UsbTransport::disconnect()
{
    m_odrv->disconnect();
}

// ---------------------------------------------------------------------------------------------
// Generic operations

Endpoint *UsbTransport::find(const EndpointPath &path) const
{
    return m_root->descendant(path);
}

bool UsbTransport::canSend() const
{
    // Once the connection has been closed (by restart() or after too many failures), requests
    // would only fail, log twice each and count towards the failure limit. A count carried over
    // that way would close the next connection at its very first request, so nothing is sent
    // until connect() has claimed the device again.
    return !interrupted() && m_odrv->isConnected();
}

UsbResult<std::optional<Number>> UsbTransport::oGet(const EndpointPath &path) const
{
    using Result = UsbResult<std::optional<Number>>;
    // A closed connection and a missing path both give success with no value, just as a node of an
    // unsupported type does; only type failures of the read itself come back as failures.
    const Endpoint *node = canSend() ? find(path) : nullptr;
    if (!node)
        return Result::success(std::nullopt);
    // Integer types are tried before the float comparison; any other type (a function node, say)
    // falls through to the empty success at the end.
    if (Endpoint::isIntegerType(node->type())) {
        const auto value = node->toInt();
        if (!value)
            return Result::failure(value.error());
        return Result::success(Number::integer(value.value()));
    }
    if (node->type() == kFloatType) {
        const auto value = node->toFloat();
        if (!value)
            return Result::failure(value.error());
        return Result::success(Number::real(value.value()));
    }
    return Result::success(std::nullopt);
}

void UsbTransport::oSet(const EndpointPath &path, const Number &value) const
{
    // The same gate as oGet: a write to a missing path or to a non-numeric node is dropped without
    // a report, so the command operations learn of failures only through UsbWireCheck.
    const Endpoint *node = canSend() ? find(path) : nullptr;
    if (!node)
        return;
    if (Endpoint::isIntegerType(node->type()))
        node->setI(value.toInt());
    else if (node->type() == kFloatType)
        node->setF(value.toDouble());
}

UsbResult<std::vector<Number>> UsbTransport::oCall(const EndpointPath &path, const Endpoint::Arguments &arguments) const
{
    using Result = UsbResult<std::vector<Number>>;
    // Unlike oGet, a closed connection is a failure here, so call() and every command built on it
    // return false; a path that names no node is still a success with an empty list.
    if (!canSend())
        return Result::failure(QStringLiteral("USB device not connected"));
    const Endpoint *node = find(path);
    if (!node)
        return Result::success({});
    return node->callFunction(arguments);
}

// ---------------------------------------------------------------------------------------------
// Command operations

void UsbTransport::writeInt(const char *path, std::int64_t value)
{
    // This goes through oSet, so an unknown path or an unsupported type is skipped silently.
    oSet(endpointPath(path), Number::integer(value));
}

void UsbTransport::writeReal(const char *path, double value)
{
    oSet(endpointPath(path), Number::real(value));
}

bool UsbTransport::call(const char *path)
{
    // True also when the path names no node, because oCall answers that case with an empty
    // success.
    return oCall(endpointPath(path)).ok();
}

int UsbTransport::readInteger(const char *path, int fallback)
{
    const auto value = oGet(endpointPath(path));
    // The fallback covers a failed read, no value (missing, closed, or an unsupported type) and a
    // float answer; e.g. a float node gives the fallback even when it reads 2.0.
    if (!value || !value.value() || !value.value()->isInteger())
        return fallback;
    return static_cast<int>(value.value()->toInt());
}

bool UsbTransport::oStartMotor()
{
    // The pattern shared by the commands: take the check, send the writes, and report whether
    // anything went wrong on the wire in between.
    const WireCheck check(*this);
    writeInt(kRequestedState, kAxisStateClosedLoop);
    return check.ok();
}

bool UsbTransport::oStopMotor()
{
    const WireCheck check(*this);
    writeInt(kRequestedState, kAxisStateIdle);
    return check.ok();
}

bool UsbTransport::oClearErrors()
{
    const WireCheck check(*this);
    // && evaluates the check only after the call has succeeded; a failed call gives false either
    // way.
    return call("clear_errors") && check.ok();
}

bool UsbTransport::oSetTargetSpeed(double speed)
{
    const WireCheck check(*this);
    writeReal("axis0.controller.input_vel", speed);
    return check.ok();
}

bool UsbTransport::oSetTargetTorque(double torque)
{
    const WireCheck check(*this);
    writeReal("axis0.controller.input_torque", torque);
    return check.ok();
}

bool UsbTransport::oSetTargetPosition(double position)
{
    const WireCheck check(*this);
    writeReal("axis0.controller.input_pos", position);
    return check.ok();
}

bool UsbTransport::oSetTargetMit(double pos, double speedFF, double torqueFF, double kp, double kd)
{
    const WireCheck check(*this);
    // The gains first, the position last: the device acts on the new position with the new gains.
    writeReal("axis0.controller.input_mit_kp", kp);
    writeReal("axis0.controller.input_mit_kd", kd);
    writeReal("axis0.controller.input_vel", speedFF);
    writeReal("axis0.controller.input_torque", torqueFF);
    writeReal("axis0.controller.input_pos", pos);
    return check.ok();
}

bool UsbTransport::oSetInputMode(int mode)
{
    const WireCheck check(*this);
    writeInt(kInputMode, mode);
    return check.ok();
}

bool UsbTransport::oSetControlMode(int mode)
{
    const WireCheck check(*this);
    writeInt(kControlMode, mode);
    return check.ok();
}

int UsbTransport::oGetInputMode()
{
    return readInteger(kInputMode, -1);
}

int UsbTransport::oGetControlMode()
{
    return readInteger(kControlMode, -1);
}

int UsbTransport::oGetDirection()
{
    return readInteger("axis0.encoder.config.direction", 0);
}

bool UsbTransport::oSaveConfig()
{
    const WireCheck check(*this);
    return call("save_configuration") && check.ok();
}

bool UsbTransport::oResetConfig()
{
    const WireCheck check(*this);
    return call("erase_configuration") && check.ok();
}

bool UsbTransport::oRebootMotor()
{
    const WireCheck check(*this);
    return call("reboot") && check.ok();
}

bool UsbTransport::oEnterDfuMode()
{
    const WireCheck check(*this);
    return call("enter_dfu_mode") && check.ok();
}

bool UsbTransport::oCalibrateMotor()
{
    const WireCheck check(*this);
    // oClearErrors takes its own nested check. The calibration request is sent even when clearing
    // failed, but the result is false then; the outer check covers both steps.
    const bool cleared = oClearErrors();
    writeInt(kRequestedState, kAxisStateFullCalibration);
    return cleared && check.ok();
}

bool UsbTransport::oSaveCalibrated()
{
    const WireCheck check(*this);
    // Both flags are written even if the first write fails; the single check afterwards reports a
    // failure of either.
    writeInt(kMotorPreCalibrated, 1);
    writeInt(kEncoderPreCalibrated, 1);
    return check.ok();
}

bool UsbTransport::oResetMotorCalibration()
{
    const WireCheck check(*this);
    writeInt(kMotorPreCalibrated, 0);
    return check.ok();
}

bool UsbTransport::oResetEncCalibration()
{
    const WireCheck check(*this);
    writeInt(kEncoderPreCalibrated, 0);
    return check.ok();
}

bool UsbTransport::oIsMotorCalibrated()
{
    const auto isOne = [this](const char *path) {
        const auto value = oGet(endpointPath(path));
        // The comparison is done as a double, so an integer 1 and a float 1.0 both count; a
        // missing node, a closed connection or a failed read counts as not calibrated.
        return value && value.value() && value.value()->toDouble() == 1.0;
    };
    return isOne(kMotorPreCalibrated) && isOne(kEncoderPreCalibrated);
}

UsbResult<Number> UsbTransport::readOnWire(const EndpointPath &path)
{
    using Result = UsbResult<Number>;
    if (!canSend())
        return Result::failure(QStringLiteral("USB device not connected"));
    const Endpoint *node = find(path);
    if (!node)
        return Result::failure(QStringLiteral("no such endpoint"));
    // A float is taken as 4 bytes; other types get their size from intReadSize, where 0 means a
    // type this read cannot decode.
    const bool isFloat = node->type() == kFloatType;
    const int size = isFloat ? 4 : Endpoint::intReadSize(node->type());
    // Rejects branches, nodes without an id (such as the root) and types of size 0 before anything
    // is sent.
    if (node->hasChildren() || node->id() == Endpoint::kNoId || size == 0)
        return Result::failure(QStringLiteral("not a readable value (") + node->type() + QLatin1Char(')'));
    // The request a typed read makes, but with the answer in hand: the typed reads give 0 for a
    // failed or short answer, which cannot be told from a reading of 0.
    const auto answer = m_odrv->endpointRequest(static_cast<std::uint16_t>(node->id()), {}, true,
                                                static_cast<std::uint16_t>(size));
    if (!answer)
        return Result::failure(answer.error());
    const QByteArray &bytes = answer.value();
    if (bytes.size() < size)
        return Result::failure(QStringLiteral("short answer: %1 of %2 bytes").arg(bytes.size()).arg(size));
    const auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    // Little-endian assembly of the first `size` bytes; any extra bytes are ignored. Example: size
    // 2 with bytes 0xFE 0xFF gives raw 0xFFFE.
    const std::uint32_t raw = size == 1 ? b(0) : size == 2 ? (b(0) | b(1) << 8) : (b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
    if (isFloat)
        return Result::success(Number::real(static_cast<double>(std::bit_cast<float>(raw))));
    // One-byte values stay unsigned (0xFF gives 255), while 2- and 4-byte values are
    // sign-extended: raw 0xFFFE becomes -2.
    if (size == 1)
        return Result::success(Number::integer(raw));
    if (size == 2)
        return Result::success(Number::integer(static_cast<std::int16_t>(raw)));
    return Result::success(Number::integer(static_cast<std::int32_t>(raw)));
}

std::optional<double> UsbTransport::readFloatOnWire(const EndpointPath &path)
{
    const Endpoint *node = canSend() ? find(path) : nullptr;
    // The type is checked first, so a path that is not a float gives nothing without a log entry;
    // only a failure of the wire read is logged.
    if (!node || node->type() != kFloatType)
        return std::nullopt;
    const auto value = readOnWire(path);
    if (!value) {
        DebugLogger::e(m_ui.toLocal(QStringLiteral("获取浮点数数据出现异常")) + QStringLiteral(", error: ") + value.error());
        return std::nullopt;
    }
    return value.value().toDouble();
}

bool UsbTransport::oSetZero()
{
    const WireCheck check(*this);
    // The offset is written only when the position arrived and no request has failed so far; a
    // failure counted during the read also blocks the write.
    const auto position = readFloatOnWire(endpointPath(kPosEstimate));
    if (!position || !check.ok())
        return false;
    writeReal(kIndexOffset, *position);
    // The second check covers the offset write itself.
    return check.ok();
}

QString UsbTransport::versionText(const char *major, const char *minor, const char *third)
{
    QStringList parts;
    // The three parts are read in order. Example: major 0, minor 5 and a third the tree lacks give
    // "0.5.null".
    for (const char *path : {major, minor, third}) {
        // A part the device cannot give (missing, or of a type that does not read as a number)
        // prints as "null" rather than hiding the other two.
        const auto value = oGet(endpointPath(path));
        parts << (value && value.value() ? value.value()->toText() : QStringLiteral("null"));
    }
    return parts.join(QLatin1Char('.'));
}

QString UsbTransport::oGetFirmwareVersion()
{
    return versionText("fw_version_major", "fw_version_minor", "fw_version_revision");
}

QString UsbTransport::oGetHardwareVersion()
{
    return versionText("hw_version_major", "hw_version_minor", "hw_version_variant");
}

} // namespace rv

/*
 * Holds the fixed table of motor parameters, each with its id, name, default, wire type and USB
 * endpoint path, and answers lookups into it by id. Compile-time checks keep the ids unique and
 * tie each id's wire type to its range. The name functions map integer-table indexes, real-table
 * indexes and object ids from 256 up to names, falling back to kNullDataId or empty text.
 * parameterFallback supplies values for ids missing from a set, and usbValueType with
 * usbIntegerRange gives the kind of value a USB endpoint holds and the integer range it allows.
 */
#include "motor/parameter_catalogue.h"

#include <algorithm>

namespace rv {

namespace {

// Set order. The wire, the export and the stored keys all follow this order, so it is kept
// exactly as the motor firmware lists its parameters (OvTempThresholdC, 32, before
// SecondEncDiff, 30; id 31 is not a parameter).
constexpr std::array<ParameterInfo, kParameterCount> kCatalogue = {{
    {0, "PolePairNum", integerDefault(21), WireType::Int32, "axis0.motor.config.pole_pairs"},
    {1, "NominalCurrent", integerDefault(5), WireType::Int32, "axis0.motor.config.current_lim"},
    {2, "MaxSpeedRpm", integerDefault(4500), WireType::Int32, "axis0.controller.config.vel_limit"},
    {3, "EncoderPpr", integerDefault(1024), WireType::Int32, "axis0.encoder.config.cpr"},
    {4, "HallSensorsPlacement", integerDefault(0), WireType::Int32, ""},
    {5, "HallPhaseShift", integerDefault(300), WireType::Int32, ""},
    {6, "NominalBusVoltage", integerDefault(24), WireType::Int32, "vbus_voltage"},
    {7, "PwmFrequency", integerDefault(16000), WireType::Int32, ""},
    {8, "PidTorqueKpDefault", integerDefault(3393), WireType::Int32, "axis0.motor.current_control.p_gain"},
    {9, "PidTorqueKiDefault", integerDefault(1267), WireType::Int32, "axis0.motor.current_control.i_gain"},
    {10, "PidFluxKpDefault", integerDefault(3393), WireType::Int32, ""},
    {11, "PidFluxKiDefault", integerDefault(1267), WireType::Int32, ""},
    {12, "PidSpeedKpDefault", integerDefault(1000), WireType::Int32, "axis0.controller.config.vel_gain"},
    {13, "PidSpeedKiDefault", integerDefault(700), WireType::Int32, "axis0.controller.config.vel_integrator_gain"},
    {14, "PidPositionKpGain", integerDefault(10000), WireType::Int32, "axis0.controller.config.pos_gain"},
    {15, "PidPositionKiGain", integerDefault(1000), WireType::Int32, ""},
    {16, "PidPositionKdGain", integerDefault(1000), WireType::Int32, ""},
    {17, "GearRatio", integerDefault(6), WireType::Int32, "axis0.motor.config.gear_ratio"},
    {18, "CanId", integerDefault(1), WireType::Int32, "axis0.config.can.node_id"},
    {19, "CanMaster", integerDefault(0), WireType::Int32, "axis0.config.can.node_id"},
    {20, "ZeroPosition", integerDefault(0), WireType::Int32, "axis0.encoder.config.index_offset"},
    {21, "LastPosition", integerDefault(0), WireType::Int32, ""},
    {22, "OvVoltageThresholdV", integerDefault(60), WireType::Int32, "config.dc_bus_overvoltage_trip_level"},
    {23, "UdVoltageThresholdV", integerDefault(12), WireType::Int32, "config.dc_bus_undervoltage_trip_level"},
    {24, "CanBaudrate", integerDefault(5), WireType::Int32, "can.config.baud_rate"},
    {25, "FwKpGain", integerDefault(30), WireType::Int32, ""},
    {26, "FwKiGain", integerDefault(50), WireType::Int32, ""},
    {27, "EncoderDirection", integerDefault(10), WireType::Int32, "axis0.encoder.config.direction"},
    {28, "CanProt", integerDefault(0), WireType::Int32, "can.config.protocol"},
    {29, "CanRs485", integerDefault(0), WireType::Int32, ""},
    {32, "OvTempThresholdC", integerDefault(90), WireType::Int32, ""},
    {30, "SecondEncDiff", integerDefault(2147483647), WireType::Int32, ""},
    {33, "TrajectoryAlgorithm", integerDefault(768), WireType::Int32, ""},
    {34, "PosCtrlOverSpeedTorque", integerDefault(0), WireType::Int32, ""},
    {35, "SpeedUnit", integerDefault(10), WireType::Int32, ""},
    {36, "RevParkAngleCompensationFactor", integerDefault(0), WireType::Int32, ""},
    {37, "UvwMappingSchema", integerDefault(0), WireType::Int32, ""},
    {38, "NULLDATAID", integerDefault(1), WireType::Int32, "axis0.encoder.config.pre_calibrated"},
    {128, "RS", realDefault(0.1), WireType::Float32, "axis0.motor.config.phase_resistance"},
    {129, "LS", realDefault(0.000241), WireType::Float32, "axis0.motor.config.phase_inductance"},
    {130, "VoltageConstant", realDefault(4.0), WireType::Float32, ""},
    {131, "TorqueConstant", realDefault(0.091), WireType::Float32, "axis0.motor.config.torque_constant"},
    {132, "Rshunt", realDefault(0.001), WireType::Float32, ""},
    {133, "AmplificationGain", integerDefault(10), WireType::Float32, ""},
    {256, "BrakeResistance", integerDefault(100), WireType::Float32, "config.brake_resistance"},
    {257, "EnableBrakeResistor", integerDefault(0), WireType::Float32, "config.enable_brake_resistor"},
    {258, "EnableDcBusOvervoltageRamp", integerDefault(0), WireType::Float32, "config.enable_dc_bus_overvoltage_ramp"},
    {259, "DcBusOvervoltageRampStart", integerDefault(24), WireType::Float32, "config.dc_bus_overvoltage_ramp_start"},
    {260, "DcBusOvervoltageRampEnd", integerDefault(30), WireType::Float32, "config.dc_bus_overvoltage_ramp_end"},
    {261, "MaxRegenCurrent", integerDefault(10), WireType::Float32, "config.max_regen_current"},
    {262, "DcMaxNegativeCurrent", integerDefault(-10), WireType::Float32, "config.dc_max_negative_current"},
    {263, "DcMaxPositiveCurrent", integerDefault(30), WireType::Float32, "config.dc_max_positive_current"},
    {280, "CommIntfMux", integerDefault(0), WireType::Float32, "config.comm_intf_mux"},
    {281, "CanProtocol", integerDefault(1), WireType::Float32, "can.config.protocol"},
    {282, "CommBaudRate", integerDefault(500000), WireType::Float32, "can.config.baud_rate"},
    {283, "CommNodeId", integerDefault(32), WireType::Float32, "axis0.config.can.node_id"},
    {284, "Comm120R", integerDefault(1), WireType::Float32, "can.config.enable_r120"},
    {290, "CanBusViRateMs", integerDefault(0), WireType::Float32, "axis0.config.can.bus_vi_rate_ms"},
    {291, "CanControllerErrorRateMs", integerDefault(0), WireType::Float32, "axis0.config.can.controller_error_rate_ms"},
    {292, "CanEncoderCountRateMs", integerDefault(0), WireType::Float32, "axis0.config.can.encoder_count_rate_ms"},
    {293, "CanEncoderErrorRateMs", integerDefault(0), WireType::Float32, "axis0.config.can.encoder_error_rate_ms"},
    {294, "CanEncoderRateMs", integerDefault(0), WireType::Float32, "axis0.config.can.encoder_rate_ms"},
    {295, "CanHeartbeatRateMs", integerDefault(0), WireType::Float32, "axis0.config.can.heartbeat_rate_ms"},
    {296, "CanIqRateMs", integerDefault(0), WireType::Float32, "axis0.config.can.iq_rate_ms"},
    {297, "CanMotorErrorRateMs", integerDefault(0), WireType::Float32, "axis0.config.can.motor_error_rate_ms"},
    {298, "CanSensorlessErrorRateMs", integerDefault(0), WireType::Float32, "axis0.config.can.sensorless_error_rate_ms"},
    {299, "CanSensorlessRateMs", integerDefault(0), WireType::Float32, "axis0.config.can.sensorless_rate_ms"},
    {310, "EnableStepDir", integerDefault(0), WireType::Float32, "axis0.config.enable_step_dir"},
    {311, "StepDirAlwaysOn", integerDefault(0), WireType::Float32, "axis0.config.step_dir_always_on"},
    {312, "StartupClosedLoopControl", integerDefault(0), WireType::Float32, "axis0.config.startup_closed_loop_control"},
    {313, "StartupHoming", integerDefault(0), WireType::Float32, "axis0.config.startup_homing"},
    {330, "RwLFFEnable", integerDefault(0), WireType::Float32, "axis0.motor.config.R_wL_FF_enable"},
    {331, "BemfFFEnable", integerDefault(0), WireType::Float32, "axis0.motor.config.bEMF_FF_enable"},
    {332, "CalibrationCurrent", integerDefault(2), WireType::Float32, "axis0.motor.config.calibration_current"},
    {333, "CurrentControlBandwidth", integerDefault(1000), WireType::Float32, "axis0.motor.config.current_control_bandwidth"},
    {334, "CurrentLim", integerDefault(20), WireType::Float32, "axis0.motor.config.current_lim"},
    {360, "EncoderBandwidth", integerDefault(1000), WireType::Float32, "axis0.encoder.config.bandwidth"},
    {361, "IndexOffset", integerDefault(0), WireType::Float32, "axis0.encoder.config.index_offset"},
    {380, "ControlMode", integerDefault(1), WireType::Float32, "axis0.controller.config.control_mode"},
    {381, "InputMode", integerDefault(1), WireType::Float32, "axis0.controller.config.input_mode"},
    {382, "VelGain", realDefault(0.1), WireType::Float32, "axis0.controller.config.vel_gain"},
    {383, "VelIntegratorGain", realDefault(0.1), WireType::Float32, "axis0.controller.config.vel_integrator_gain"},
    {384, "PosGain", integerDefault(20), WireType::Float32, "axis0.controller.config.pos_gain"},
    {385, "Inertia", integerDefault(0), WireType::Float32, "axis0.controller.config.inertia"},
    {386, "InputFilterBandwidth", integerDefault(20), WireType::Float32, "axis0.controller.config.input_filter_bandwidth"},
    {387, "TorqueRampRate", integerDefault(1), WireType::Float32, "axis0.controller.config.torque_ramp_rate"},
    {388, "VelRampRate", integerDefault(2), WireType::Float32, "axis0.controller.config.vel_ramp_rate"},
    {389, "EnableGainScheduling", integerDefault(0), WireType::Float32, "axis0.controller.config.enable_gain_scheduling"},
    {390, "GainSchedulingWidth", integerDefault(1), WireType::Float32, "axis0.controller.config.gain_scheduling_width"},
    {391, "CircularSetpoints", integerDefault(0), WireType::Float32, "axis0.controller.config.circular_setpoints"},
    {392, "CircularSetpointRange", integerDefault(1), WireType::Float32, "axis0.controller.config.circular_setpoint_range"},
    {393, "StepsPerCircularRange", integerDefault(1024), WireType::Float32, "axis0.controller.config.steps_per_circular_range"},
    {394, "EnableVelLimit", integerDefault(0), WireType::Float32, "axis0.controller.config.enable_vel_limit"},
    {395, "VelLimit", integerDefault(30), WireType::Float32, "axis0.controller.config.vel_limit"},
    {396, "EnableTorqueModeVelLimit", integerDefault(0), WireType::Float32, "axis0.controller.config.enable_torque_mode_vel_limit"},
    {420, "FetThermistorEnabled", integerDefault(0), WireType::Float32, "axis0.motor.fet_thermistor.config.enabled"},
    {421, "FetThermistorTempLimitLower", integerDefault(25), WireType::Float32, "axis0.motor.fet_thermistor.config.temp_limit_lower"},
    {422, "FetThermistorTempLimitUpper", integerDefault(90), WireType::Float32, "axis0.motor.fet_thermistor.config.temp_limit_upper"},
    {423, "MotorThermistorEnabled", integerDefault(0), WireType::Float32, "axis0.motor.motor_thermistor.config.enabled"},
    {424, "MotorThermistorTempLimitLower", integerDefault(25), WireType::Float32, "axis0.motor.motor_thermistor.config.temp_limit_lower"},
    {425, "MotorThermistorTempLimitUpper", integerDefault(90), WireType::Float32, "axis0.motor.motor_thermistor.config.temp_limit_upper"},
    {440, "TrapTrajVelLimit", realDefault(2.0), WireType::Float32, "axis0.trap_traj.config.vel_limit"},
    {441, "TrapTrajAccelLimit", realDefault(0.5), WireType::Float32, "axis0.trap_traj.config.accel_limit"},
    {442, "TrapTrajDecelLimit", realDefault(0.5), WireType::Float32, "axis0.trap_traj.config.decel_limit"},
}};

// Compares every pair of entries, n(n-1)/2 comparisons. Because the result feeds a static_assert,
// the compiler runs it and the program pays nothing at run time.
constexpr bool idsAreUnique()
{
    for (std::size_t i = 0; i < kCatalogue.size(); ++i)
        for (std::size_t j = i + 1; j < kCatalogue.size(); ++j)
            if (kCatalogue[i].id == kCatalogue[j].id)
                return false;
    return true;
}

// Requires the id alone to decide the wire type: below 128 it must be Int32, from 128 up anything
// but Int32. So 133, with an integer default, still passes as Float32.
constexpr bool wireTypesFollowIds()
{
    for (const auto &p : kCatalogue)
        if ((p.id < 128) != (p.wireType == WireType::Int32))
            return false;
    return true;
}

// A duplicate id stops the build. Otherwise findParameter would quietly return whichever entry
// came first.
static_assert(idsAreUnique(), "a parameter id is listed twice");
static_assert(wireTypesFollowIds(), "ids below 128 travel as int32, the others as float32");

// Indexes of the real table: 128 + index for index 0..5.
constexpr int kRealTableBase = 128;
// The real table covers ids 128..133. Index 6 would be 134, which is not in the catalogue, so the
// range check in realTableName stops there.
constexpr int kRealTableSize = 6;

// One substitute value for a parameter id, used only by parameterFallback.
struct Fallback
{
    int id;
    DefaultValue value;
};

// What the program computes with when an id is missing from the set. The default set always
// has them; these only guard sets built elsewhere (tests, a future import).
constexpr std::array<Fallback, 8> kFallbacks = {{
    {param::GearRatio, integerDefault(6)},
    {param::SpeedUnit, integerDefault(10)},
    {param::TorqueConstant, realDefault(0.091)},
    {param::Rshunt, realDefault(0.001)},
    {param::AmplificationGain, integerDefault(10)},
    {param::NominalCurrent, integerDefault(24)},
    {param::MaxSpeedRpm, integerDefault(4500)},
    {param::NominalBusVoltage, integerDefault(48)},
}};

} // namespace

Number DefaultValue::toNumber() const
{
    // Integer defaults become integer Numbers through a cast of the stored value, so 2147483647
    // stays an integer and 0.091 stays a real.
    return isInteger ? Number::integer(static_cast<std::int64_t>(value)) : Number::real(value);
}

const std::array<ParameterInfo, kParameterCount> &parameterCatalogue()
{
    // Returns the static array itself, so the reference and pointers into it stay valid for the
    // whole program.
    return kCatalogue;
}

// A linear scan over the catalogue. The uniqueness assert makes the first match the only one. Ids
// not listed, such as 31 or 134, give nullptr.
const ParameterInfo *findParameter(int id)
{
    const auto it = std::find_if(kCatalogue.begin(), kCatalogue.end(), [id](const ParameterInfo &p) { return p.id == id; });
    return it == kCatalogue.end() ? nullptr : &*it;
}

// Index 5 gives "HallPhaseShift". 31 passes the range check but has no entry, and 38 or -1 fails
// it; all three give kNullDataId.
QString integerTableName(int index)
{
    // The integer table holds ids 0..37 (31 unnamed); id 38, though in the set, has no name.
    if (index < 0 || index > 37)
        return QString::fromLatin1(kNullDataId);
    const ParameterInfo *p = findParameter(index);
    return QString::fromLatin1(p ? p->name : kNullDataId);
}

QString realTableName(int index)
{
    if (index < 0 || index >= kRealTableSize)
        return QString::fromLatin1(kNullDataId);
    // Dereferenced without a null check. The range check above limits the id to 128..133, all of
    // which are in the catalogue.
    return QString::fromLatin1(findParameter(kRealTableBase + index)->name);
}

// Ids below 256 always give empty text. 282 gives "CommBaudRate", and 300, which is not listed,
// gives empty text too.
QString oId2String(int id)
{
    if (id < 256)
        return QString();
    const ParameterInfo *p = findParameter(id);
    return p ? QString::fromLatin1(p->name) : QString();
}

std::optional<Number> parameterFallback(int id)
{
    // Scans the eight fallbacks, so ids without one, such as PolePairNum, give nullopt and the
    // caller must cope.
    for (const auto &f : kFallbacks)
        if (f.id == id)
            return f.value.toNumber();
    return std::nullopt;
}

// The integer endpoints are listed separately from the catalogue. Every other parameter that has a
// USB path is treated as Float.
UsbValueType usbValueType(int id)
{
    // The integer endpoints among the catalogue's; every other endpoint holds a float.
    static constexpr struct
    {
        int id;
        UsbValueType type;
    } kIntegerEndpoints[] = {
        {0, UsbValueType::Int32},    {3, UsbValueType::Int32},    {18, UsbValueType::Uint32},
        {19, UsbValueType::Uint32},  {24, UsbValueType::Uint32},  {27, UsbValueType::Int32},
        {28, UsbValueType::Uint8},   {38, UsbValueType::Bool},    {257, UsbValueType::Bool},
        {258, UsbValueType::Bool},   {280, UsbValueType::Uint8},  {281, UsbValueType::Uint8},
        {282, UsbValueType::Uint32}, {283, UsbValueType::Uint32}, {284, UsbValueType::Bool},
        {290, UsbValueType::Uint32}, {291, UsbValueType::Uint32}, {292, UsbValueType::Uint32},
        {293, UsbValueType::Uint32}, {294, UsbValueType::Uint32}, {295, UsbValueType::Uint32},
        {296, UsbValueType::Uint32}, {297, UsbValueType::Uint32}, {298, UsbValueType::Uint32},
        {299, UsbValueType::Uint32}, {310, UsbValueType::Bool},   {311, UsbValueType::Bool},
        {312, UsbValueType::Bool},   {313, UsbValueType::Bool},   {330, UsbValueType::Bool},
        {331, UsbValueType::Bool},   {380, UsbValueType::Uint8},  {381, UsbValueType::Uint8},
        {389, UsbValueType::Bool},   {391, UsbValueType::Bool},   {393, UsbValueType::Int32},
        {394, UsbValueType::Bool},   {396, UsbValueType::Bool},   {420, UsbValueType::Bool},
        {423, UsbValueType::Bool},
    };
    const ParameterInfo *info = findParameter(id);
    // An unknown id, a null path or an empty path all mean the parameter has no USB endpoint. Id
    // 5, whose path is "", gives None before the table is searched.
    if (!info || !info->usbPath || !*info->usbPath)
        return UsbValueType::None;
    // Linear scan. Id 282 travels as Float32 on the wire yet is a Uint32 endpoint here, so the USB
    // type and the wire type are separate.
    for (const auto &e : kIntegerEndpoints)
        if (e.id == id)
            return e.type;
    // Reached by listed ids with a path that are not in the integer table: id 2 has a path, so it
    // is Float.
    return UsbValueType::Float;
}

// Bounds are given as doubles, which hold every bound exactly, including 4294967295. A value can
// then be range-checked before it is converted.
std::optional<std::pair<double, double>> usbIntegerRange(UsbValueType type)
{
    switch (type) {
    case UsbValueType::Bool: return std::pair{0.0, 1.0};
    case UsbValueType::Uint8: return std::pair{0.0, 255.0};
    case UsbValueType::Int32: return std::pair{-2147483648.0, 2147483647.0};
    case UsbValueType::Uint32: return std::pair{0.0, 4294967295.0};
    // Float and None endpoints have no integer range, so callers get nullopt and must skip the
    // check.
    case UsbValueType::Float:
    case UsbValueType::None: break;
    }
    return std::nullopt;
}

} // namespace rv

/*
 * Supplies the factory value for an endpoint path from a fixed table that is built on first use.
 * The table holds the literal entries plus one entry per vendor endpoint, keyed by its parent path
 * and name. Lookup tries the exact path first. Failing that, a leading axis component with any
 * decimal index is rewritten to the generic axisN form and tried again, and anything still
 * unmatched gets 0. EndpointValues calls this for each value endpoint when it fills its factory
 * array, and the conversion to the endpoint's wire type happens there.
 */
#include "factory_defaults.h"

#include "builtin_description.h"

#include <QHash>
#include <QRegularExpression>

namespace rv::usbsim {

namespace {

// "axisN." stands for every axis; an exact path, when listed, takes precedence.
const QHash<QString, double> &table()
{
    // An immediately invoked lambda initialises the function-local static, so the table is filled
    // on the first call only and later calls share it.
    static const QHash<QString, double> values = [] {
        // Values are stored as doubles whatever the endpoint type. Keys with a concrete axis index
        // are exact paths that override the generic form: axis1.config.can.node_id finds its own
        // entry, 2, while axis1.config.can.heartbeat_rate_ms falls through to the axisN entry,
        // 100. An axis without an exact node_id entry, such as axis2, finds no generic one either
        // and gets 0.
        QHash<QString, double> t{
            {"vbus_voltage", 24.0},
            {"ibus_report_filter_k", 1.0},
            {"serial_number", 35738214970423.0},
            {"hw_version_major", 3},
            {"hw_version_minor", 6},
            {"hw_version_variant", 56},
            {"fw_version_major", 0},
            {"fw_version_minor", 5},
            {"fw_version_revision", 6},
            {"user_config_loaded", 1},
            {"otp_valid", 1},
            {"system_stats.min_heap_space", 9216},
            {"can.config.baud_rate", 500000},
            {"can.config.protocol", 1},
            {"config.enable_uart_a", 1},
            {"config.uart_a_baudrate", 115200},
            {"config.uart_b_baudrate", 115200},
            {"config.uart_c_baudrate", 115200},
            {"config.enable_can_a", 1},
            {"config.usb_cdc_protocol", 3},
            {"config.uart0_protocol", 3},
            {"config.uart1_protocol", 3},
            {"config.uart2_protocol", 3},
            {"config.brake_resistance", 2.0},
            {"config.dc_bus_undervoltage_trip_level", 10.0},
            {"config.dc_bus_overvoltage_trip_level", 56.0},
            {"config.dc_bus_overvoltage_ramp_start", 52.0},
            {"config.dc_bus_overvoltage_ramp_end", 55.0},
            {"config.dc_max_positive_current", 30.0},
            {"config.dc_max_negative_current", -10.0},
            {"axis0.config.can.node_id", 1},
            {"axis1.config.can.node_id", 2},
            {"axisN.current_state", 1},
            {"axisN.config.can.heartbeat_rate_ms", 100},
            {"axisN.config.can.encoder_rate_ms", 10},
            {"axisN.config.calibration_lockin.current", 10.0},
            {"axisN.config.calibration_lockin.ramp_time", 0.4},
            {"axisN.config.calibration_lockin.ramp_distance", 3.1415927},
            {"axisN.config.calibration_lockin.accel", 20.0},
            {"axisN.config.calibration_lockin.vel", 40.0},
            {"axisN.motor.is_calibrated", 1},
            {"axisN.motor.effective_current_lim", 20.0},
            {"axisN.motor.max_allowed_current", 60.75},
            {"axisN.motor.max_dc_calib", 6.075},
            {"axisN.motor.phase_current_rev_gain", 0.0125},
            {"axisN.motor.fet_thermistor.temperature", 25.0},
            {"axisN.motor.fet_thermistor.config.enabled", 1},
            {"axisN.motor.fet_thermistor.config.temp_limit_lower", 100.0},
            {"axisN.motor.fet_thermistor.config.temp_limit_upper", 120.0},
            {"axisN.motor.motor_thermistor.temperature", 25.0},
            {"axisN.motor.motor_thermistor.config.temp_limit_lower", 100.0},
            {"axisN.motor.motor_thermistor.config.temp_limit_upper", 120.0},
            {"axisN.motor.current_control.p_gain", 0.241},
            {"axisN.motor.current_control.i_gain", 100.0},
            {"axisN.motor.current_control.I_measured_report_filter_k", 1.0},
            {"axisN.motor.config.pre_calibrated", 1},
            {"axisN.motor.config.pole_pairs", 21},
            {"axisN.motor.config.calibration_current", 2.0},
            {"axisN.motor.config.resistance_calib_max_voltage", 2.0},
            {"axisN.motor.config.phase_inductance", 0.000241},
            {"axisN.motor.config.phase_resistance", 0.1},
            {"axisN.motor.config.torque_constant", 0.091},
            {"axisN.motor.config.current_lim", 20.0},
            {"axisN.motor.config.current_lim_margin", 8.0},
            {"axisN.motor.config.torque_lim", 2.0},
            {"axisN.motor.config.inverter_temp_limit_lower", 100.0},
            {"axisN.motor.config.inverter_temp_limit_upper", 120.0},
            {"axisN.motor.config.requested_current_range", 25.0},
            {"axisN.motor.config.current_control_bandwidth", 1000.0},
            {"axisN.motor.config.I_bus_hard_min", -20.0},
            {"axisN.motor.config.I_bus_hard_max", 20.0},
            {"axisN.motor.config.I_leak_max", 0.1},
            {"axisN.motor.config.dc_calib_tau", 0.2},
            {"axisN.controller.trajectory_done", 1},
            {"axisN.controller.config.enable_vel_limit", 1},
            {"axisN.controller.config.enable_torque_mode_vel_limit", 1},
            {"axisN.controller.config.enable_overspeed_error", 1},
            {"axisN.controller.config.gain_scheduling_width", 10.0},
            {"axisN.controller.config.control_mode", 3},
            {"axisN.controller.config.input_mode", 1},
            {"axisN.controller.config.pos_gain", 20.0},
            {"axisN.controller.config.vel_gain", 0.16},
            {"axisN.controller.config.vel_integrator_gain", 0.32},
            {"axisN.controller.config.vel_limit", 50.0},
            {"axisN.controller.config.vel_limit_tolerance", 1.2},
            {"axisN.controller.config.vel_ramp_rate", 10.0},
            {"axisN.controller.config.torque_ramp_rate", 0.01},
            {"axisN.controller.config.circular_setpoint_range", 1.0},
            {"axisN.controller.config.steps_per_circular_range", 1024},
            {"axisN.controller.config.homing_speed", 0.25},
            {"axisN.controller.config.mirror_ratio", 1.0},
            {"axisN.controller.config.input_filter_bandwidth", 2.0},
            {"axisN.controller.config.anticogging.calib_pos_threshold", 1.0},
            {"axisN.controller.config.anticogging.calib_vel_threshold", 1.0},
            {"axisN.controller.config.mechanical_power_bandwidth", 20.0},
            {"axisN.controller.config.electrical_power_bandwidth", 20.0},
            {"axisN.encoder.is_ready", 1},
            {"axisN.encoder.config.cpr", 16384},
            {"axisN.encoder.config.direction", 1},
            {"axisN.encoder.config.pre_calibrated", 1},
            {"axisN.encoder.config.enable_phase_interpolation", 1},
            {"axisN.encoder.config.bandwidth", 1000.0},
            {"axisN.encoder.config.calib_range", 0.02},
            {"axisN.encoder.config.calib_scan_distance", 50.265482},
            {"axisN.encoder.config.calib_scan_omega", 12.566371},
            {"axisN.encoder.config.abs_spi_cs_gpio_pin", 1},
            {"axisN.sensorless_estimator.config.observer_gain", 1000.0},
            {"axisN.sensorless_estimator.config.pll_bandwidth", 1000.0},
            {"axisN.sensorless_estimator.config.pm_flux_linkage", 0.0015},
            {"axisN.trap_traj.config.vel_limit", 2.0},
            {"axisN.trap_traj.config.accel_limit", 0.5},
            {"axisN.trap_traj.config.decel_limit", 0.5},
            {"axisN.min_endstop.config.debounce_ms", 50},
            {"axisN.max_endstop.config.debounce_ms", 50},
        };
        // Vendor defaults are inserted after the literals, and insert replaces, so a vendor path
        // that equals a literal key takes the vendor value. These keys are exact:
        // axis0.motor.config.gear_ratio gets 6, but axis1.motor.config.gear_ratio rewrites to an
        // axisN key that is absent and gets 0.
        for (const VendorEndpoint &vendor : vendorEndpoints())
            t.insert(QString::fromLatin1(vendor.parentPath) + u'.' + QLatin1String(vendor.name),
                     vendor.factoryValue);
        return t;
    }();
    return values;
}

} // namespace

// Returns 0.0 for any path the table does not cover, exactly or through the axis rewrite.
double factoryValue(const QString &path)
{
    const auto &values = table();
    // Trying the exact path first is what lets per-axis entries win over the generic axisN ones.
    if (auto it = values.constFind(path); it != values.cend())
        return *it;
    // The pattern is static, so it is compiled only once. It is anchored at the start and needs at
    // least one digit and a following dot, so paths like "axis.x" or "axisX.y" do not qualify.
    static const QRegularExpression axisPrefix(QStringLiteral("^axis\\d+\\."));
    // A path without an axis prefix that was not found exactly ends here.
    if (!path.contains(axisPrefix))
        return 0.0;
    QString generic = path;
    // Because the pattern is anchored, only the leading component is replaced:
    // axis12.encoder.config.cpr becomes axisN.encoder.config.cpr and yields 16384.
    generic.replace(axisPrefix, QStringLiteral("axisN."));
    // A generic form that is also absent gives 0.0.
    return values.value(generic, 0.0);
}

} // namespace rv::usbsim

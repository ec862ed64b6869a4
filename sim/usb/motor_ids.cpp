/*
 * Resolves, once per description, the id of every endpoint the motor model reads or writes, so
 * later accesses go by id instead of by path. Most paths sit under axis0, which the axis lambda
 * prepends; ibus, vbus_voltage and system_stats.uptime are board-wide and are looked up unchanged.
 */
#include "motor_ids.h"

namespace rv::usbsim {

MotorIds::MotorIds(const Description &d)
{
    // Builds the full path before asking the description for its id, e.g. "requested_state"
    // becomes "axis0.requested_state".
    auto axis = [&d](const char *path) { return d.idOf(QStringLiteral("axis0.") + QLatin1String(path)); };
    // For endpoints at the top of the tree, which carry no axis prefix.
    auto top = [&d](const char *path) { return d.idOf(QLatin1String(path)); };

    // Each lookup happens once, here; phase_resistance and phase_inductance among these settings
    // are also overwritten by the model when a motor calibration phase completes.
    requestedState = axis("requested_state");
    controlMode = axis("controller.config.control_mode");
    inputMode = axis("controller.config.input_mode");
    inputPos = axis("controller.input_pos");
    inputVel = axis("controller.input_vel");
    inputTorque = axis("controller.input_torque");
    mitKp = axis("controller.input_mit_kp");
    mitKd = axis("controller.input_mit_kd");
    posGain = axis("controller.config.pos_gain");
    velLimit = axis("controller.config.vel_limit");
    enableVelLimit = axis("controller.config.enable_vel_limit");
    enableTorqueModeVelLimit = axis("controller.config.enable_torque_mode_vel_limit");
    velRampRate = axis("controller.config.vel_ramp_rate");
    torqueRampRate = axis("controller.config.torque_ramp_rate");
    inputFilterBandwidth = axis("controller.config.input_filter_bandwidth");
    trapVelLimit = axis("trap_traj.config.vel_limit");
    torqueConstant = axis("motor.config.torque_constant");
    currentLim = axis("motor.config.current_lim");
    calibrationCurrent = axis("motor.config.calibration_current");
    phaseResistance = axis("motor.config.phase_resistance");
    phaseInductance = axis("motor.config.phase_inductance");
    polePairs = axis("motor.config.pole_pairs");
    cpr = axis("encoder.config.cpr");

    // Values the model writes itself: the axis state and error, the calibration flags and results,
    // and the measured motion, currents, power and temperatures.
    axisError = axis("error");
    currentState = axis("current_state");
    isArmed = axis("motor.is_armed");
    motorCalibrated = axis("motor.is_calibrated");
    encoderReady = axis("encoder.is_ready");
    indexFound = axis("encoder.index_found");
    phaseOffset = axis("encoder.config.phase_offset");
    phaseOffsetFloat = axis("encoder.config.phase_offset_float");
    posEstimate = axis("encoder.pos_estimate");
    velEstimate = axis("encoder.vel_estimate");
    posEstimateCounts = axis("encoder.pos_estimate_counts");
    velEstimateCounts = axis("encoder.vel_estimate_counts");
    shadowCount = axis("encoder.shadow_count");
    countInCpr = axis("encoder.count_in_cpr");
    posCircular = axis("encoder.pos_circular");
    posCprCounts = axis("encoder.pos_cpr_counts");
    encoderPhase = axis("encoder.phase");
    posSetpoint = axis("controller.pos_setpoint");
    velSetpoint = axis("controller.vel_setpoint");
    torqueSetpoint = axis("controller.torque_setpoint");
    mechanicalPower = axis("controller.mechanical_power");
    electricalPower = axis("controller.electrical_power");
    iqSetpoint = axis("motor.current_control.Iq_setpoint");
    iqMeasured = axis("motor.current_control.Iq_measured");
    idSetpoint = axis("motor.current_control.Id_setpoint");
    idMeasured = axis("motor.current_control.Id_measured");
    ialpha = axis("motor.current_control.Ialpha_measured");
    ibeta = axis("motor.current_control.Ibeta_measured");
    phaseVel = axis("motor.current_control.phase_vel");
    controlPower = axis("motor.current_control.power");
    phaseA = axis("motor.current_meas_phA");
    phaseB = axis("motor.current_meas_phB");
    phaseC = axis("motor.current_meas_phC");
    motorIbus = axis("motor.I_bus");
    // Unlike motor.I_bus above, ibus and vbus_voltage carry no axis prefix.
    ibus = top("ibus");
    vbus = top("vbus_voltage");
    fetTemperature = axis("motor.fet_thermistor.temperature");
    motorTemperature = axis("motor.motor_thermistor.temperature");
    uptime = top("system_stats.uptime");
}

} // namespace rv::usbsim

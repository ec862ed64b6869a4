/*
 * Forwards each DriveMotor call unchanged to the wrapped Motor, so the page's control logic
 * reaches the real device only through this adapter, and tests can replace it with a recording
 * double. Callbacks are moved into the Motor's calls rather than copied, and they run whenever the
 * Motor invokes them.
 */
#include "live/drive_motor.h"

#include "motor/motor.h"
#include "protocol/motor_control_protocol.h"

namespace rv {

// The USB flag comes from the Motor's protocol object (mcp()), not from the Motor itself.
bool MotorDrive::usbMode() const { return m_motor.mcp().usbMode(); }
bool MotorDrive::isConnected() const { return m_motor.isConnected(); }
void MotorDrive::execSpeedRamp(double rpm, std::int64_t durationMs) { m_motor.execSpeedRamp(rpm, durationMs); }
void MotorDrive::execTorqueRamp(double nm, std::int64_t durationMs) { m_motor.execTorqueRamp(nm, durationMs); }
void MotorDrive::execPositionRamp(double rad, std::int64_t durationMs) { m_motor.execPositionRamp(rad, durationMs); }
void MotorDrive::execPositionMit(double pos, double speedFF, double torqueFF, double kp, double kd)
{
    m_motor.execPositionMit(pos, speedFF, torqueFF, kp, kd);
}
void MotorDrive::setControlMode(int mode) { m_motor.setControlMode(mode); }
void MotorDrive::setInputMode(int mode) { m_motor.setInputMode(mode); }
void MotorDrive::getControlMode(std::function<void(int)> result) { m_motor.getControlMode(std::move(result)); }
void MotorDrive::getInputMode(std::function<void(int)> result) { m_motor.getInputMode(std::move(result)); }
void MotorDrive::startMotor() { m_motor.startMotor(); }
// An empty `answered` is passed on as is; DriveControl uses that form when the status indicator
// stops the motor.
void MotorDrive::stopMotor(std::function<void(bool)> answered) { m_motor.stopMotor(std::move(answered)); }
void MotorDrive::stopMotorNow() { m_motor.stopMotorNow(); }
void MotorDrive::ackFaultOver() { m_motor.ackFaultOver(); }
void MotorDrive::isMotorCalibrated(std::function<void(bool)> result) { m_motor.isMotorCalibrated(std::move(result)); }
void MotorDrive::calibrateMotor() { m_motor.calibrateMotor(); }

} // namespace rv

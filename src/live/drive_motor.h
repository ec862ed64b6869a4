#pragma once

#include <cstdint>
#include <functional>

namespace rv {

class Motor;

// The Motor operations the home page's controls use. The page's state drives the motor through
// this narrow interface so its decisions (which command, when, how often) can be checked by
// recording the calls; the program hands it the real Motor (MotorDrive).
class DriveMotor
{
public:
    virtual ~DriveMotor() = default;

    virtual bool usbMode() const = 0;
    virtual bool isConnected() const = 0;
    virtual void execSpeedRamp(double rpm, std::int64_t durationMs) = 0;
    virtual void execTorqueRamp(double nm, std::int64_t durationMs) = 0;
    virtual void execPositionRamp(double rad, std::int64_t durationMs) = 0;
    virtual void execPositionMit(double pos, double speedFF, double torqueFF, double kp, double kd) = 0;
    virtual void setControlMode(int mode) = 0;
    virtual void setInputMode(int mode) = 0;
    virtual void getControlMode(std::function<void(int)> result) = 0;
    virtual void getInputMode(std::function<void(int)> result) = 0;
    virtual void startMotor() = 0;
    // `answered` (may be empty): whether the motor answered the command.
    virtual void stopMotor(std::function<void(bool answered)> answered) = 0;
    // The stop command on the wire before this returns: the link is about to close.
    virtual void stopMotorNow() = 0;
    virtual void ackFaultOver() = 0;
    virtual void isMotorCalibrated(std::function<void(bool)> result) = 0;
    virtual void calibrateMotor() = 0;
};

// The real Motor behind DriveMotor.
class MotorDrive final : public DriveMotor
{
public:
    explicit MotorDrive(Motor &motor) : m_motor(motor) {}

    bool usbMode() const override;
    bool isConnected() const override;
    void execSpeedRamp(double rpm, std::int64_t durationMs) override;
    void execTorqueRamp(double nm, std::int64_t durationMs) override;
    void execPositionRamp(double rad, std::int64_t durationMs) override;
    void execPositionMit(double pos, double speedFF, double torqueFF, double kp, double kd) override;
    void setControlMode(int mode) override;
    void setInputMode(int mode) override;
    void getControlMode(std::function<void(int)> result) override;
    void getInputMode(std::function<void(int)> result) override;
    void startMotor() override;
    void stopMotor(std::function<void(bool answered)> answered) override;
    void stopMotorNow() override;
    void ackFaultOver() override;
    void isMotorCalibrated(std::function<void(bool)> result) override;
    void calibrateMotor() override;

private:
    Motor &m_motor;
};

} // namespace rv

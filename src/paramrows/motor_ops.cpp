/*
 * Adapts a real Motor to the MotorOps interface: each override forwards to the Motor method of the
 * same name and adds nothing. MotorOps::of hands the adapter out behind a shared pointer. The
 * adapter holds only a reference, so the Motor must outlive every call made through it.
 */
#include "paramrows/motor_ops.h"

#include "motor/motor.h"

namespace rv {

namespace {

class MotorOpsOnMotor final : public MotorOps
{
public:
    explicit MotorOpsOnMotor(Motor &motor) : m_motor(motor) {}

    void shareParameters() override { m_motor.shareParameters(); }
    void updateParametesInPrefs() override { m_motor.updateParametesInPrefs(); }
    void updateParameters() override { m_motor.updateParameters(); }
    void resetParameters() override { m_motor.resetParameters(); }
    void retrieveParameters() override { m_motor.retrieveParameters(); }
    void enterDfuMode() override { m_motor.enterDfuMode(); }
    void calibrateMotor() override { m_motor.calibrateMotor(); }
    void stopMotor() override { m_motor.stopMotor(); }
    void startMotor() override { m_motor.startMotor(); }
    void resetFirstEncCalibration() override { m_motor.resetFirstEncCalibration(); }
    void resetSecondEncCalibration() override { m_motor.resetSecondEncCalibration(); }
    void resetPhaseOrderCalibration() override { m_motor.resetPhaseOrderCalibration(); }
    void setZero() override { m_motor.setZero(); }
    // This override returns the Motor's own answer in place of the base class's default of true.
    bool parametersReadOnThisLink() const override { return m_motor.parametersReadOnThisLink(); }

private:
    // A plain reference: the adapter neither owns nor extends the Motor's lifetime.
    Motor &m_motor;
};

} // namespace

std::shared_ptr<MotorOps> MotorOps::of(Motor &motor)
{
    return std::make_shared<MotorOpsOnMotor>(motor);
}

} // namespace rv

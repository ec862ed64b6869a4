#pragma once

#include <QString>

#include <memory>

namespace rv {

class Motor;

// The Motor operations the parameters page's actions call, one virtual per operation, so the
// action sequences can be checked call by call (and delay by delay) without a link.
class MotorOps
{
public:
    virtual ~MotorOps() = default;

    virtual void shareParameters() = 0;
    virtual void updateParametesInPrefs() = 0;
    virtual void updateParameters() = 0;
    virtual void resetParameters() = 0;
    virtual void retrieveParameters() = 0;
    virtual void enterDfuMode() = 0;
    virtual void calibrateMotor() = 0;
    virtual void stopMotor() = 0;
    virtual void startMotor() = 0;
    virtual void resetFirstEncCalibration() = 0;
    virtual void resetSecondEncCalibration() = 0;
    virtual void resetPhaseOrderCalibration() = 0;
    virtual void setZero() = 0;
    // Whether the set holds this link's motor values (a complete read since it connected).
    virtual bool parametersReadOnThisLink() const { return true; }

    // The operations of a real Motor. The Motor must outlive every sequence step that uses it,
    // which holds when the steps are scheduled with the Motor as their context.
    static std::shared_ptr<MotorOps> of(Motor &motor);
};

} // namespace rv

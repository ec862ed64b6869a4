#include "paramrows/param_actions.h"

#include "common/scheduler.h"
#include "motor/motor.h"

namespace rv {

ParamActions::ParamActions(std::shared_ptr<MotorOps> ops, Scheduler &scheduler, QObject *sequenceContext)
    : m_ops(std::move(ops)), m_scheduler(scheduler), m_context(sequenceContext)
{
}

ParamActions::ParamActions(Motor &motor) : ParamActions(MotorOps::of(motor), motor.scheduler(), &motor) {}

void ParamActions::share()
{
    m_ops->shareParameters();
}

void ParamActions::sync()
{
    m_ops->updateParametesInPrefs();
    m_ops->updateParameters();
}

void ParamActions::resetConfirmed()
{
    m_ops->resetParameters();
}

void ParamActions::enterDfuConfirmed()
{
    m_ops->enterDfuMode();
}

void ParamActions::calibrateMotor()
{
    m_ops->calibrateMotor();
}

void ParamActions::calibrateFirstEncoder()
{
    stopResetStart(&MotorOps::resetFirstEncCalibration);
}

void ParamActions::identifyPhaseOrder()
{
    stopResetStart(&MotorOps::resetPhaseOrderCalibration);
}

void ParamActions::resetSecondEncoder()
{
    m_ops->resetSecondEncCalibration();
    m_ops->retrieveParameters();
}

void ParamActions::setZeroUsb(QObject *page, std::function<void()> refresh)
{
    m_ops->setZero();
    if (!m_context)
        return;
    // The steps capture what they use by value: this object may be gone when they run.
    m_scheduler.singleShot(kUsbZeroReadDelayMs, m_context,
                           [ops = m_ops, page = QPointer<QObject>(page), refresh = std::move(refresh)] {
                               ops->retrieveParameters();
                               if (page && refresh)
                                   refresh();
                           });
}

void ParamActions::setZeroAspep()
{
    m_ops->setZero();
    m_ops->updateParameters();
}

void ParamActions::stopResetStart(void (MotorOps::*reset)())
{
    m_ops->stopMotor();
    if (!m_context)
        return;
    Scheduler *scheduler = &m_scheduler;
    QObject *context = m_context;
    m_scheduler.singleShot(kCalibrationResetDelayMs, context, [ops = m_ops, scheduler, context, reset] {
        ((*ops).*reset)();
        scheduler->singleShot(kCalibrationStartDelayMs, context, [ops] { ops->startMotor(); });
    });
}

} // namespace rv

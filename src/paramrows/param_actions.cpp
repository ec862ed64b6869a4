#include "paramrows/param_actions.h"

#include "common/scheduler.h"
#include "motor/motor.h"
#include "paramrows/action_sequence.h"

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
    // Before this link's first complete read the set holds defaults or a lost link's values:
    // none of it is stored, and the Motor refuses the write and says why.
    if (m_ops->parametersReadOnThisLink())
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

void ParamActions::run(paramrows::Action action)
{
    using paramrows::Step;
    // The steps capture what they use by value: this object (and the page) may be gone when the
    // later ones run. Without a Motor side nothing later runs at all.
    Scheduler *scheduler = &m_scheduler;
    const QPointer<QObject> context = m_context;
    const paramrows::Schedule schedule = [scheduler, context](int delayMs, std::function<void()> task) {
        if (context)
            scheduler->singleShot(delayMs, context, std::move(task));
    };
    paramrows::runSequence(paramrows::actionSequence(action), schedule, [ops = m_ops](Step step) {
                               switch (step) {
                               case Step::StopMotor: ops->stopMotor(); break;
                               case Step::StartMotor: ops->startMotor(); break;
                               case Step::ResetFirstEncCalibration: ops->resetFirstEncCalibration(); break;
                               case Step::ResetPhaseOrderCalibration: ops->resetPhaseOrderCalibration(); break;
                               case Step::ResetSecondEncCalibration: ops->resetSecondEncCalibration(); break;
                               case Step::RetrieveParameters: ops->retrieveParameters(); break;
                               case Step::SetZero: ops->setZero(); break;
                               case Step::UpdateParameters: ops->updateParameters(); break;
                               case Step::CalibrateMotor: ops->calibrateMotor(); break;
                               }
                           });
}

} // namespace rv

#include "paramrows/action_sequence.h"

#include <memory>

namespace rv::paramrows {

QList<SequenceStep> actionSequence(Action action)
{
    switch (action) {
    case Action::MotorCalibration:
        // The Motor opens its calibration dialog and drives the rest.
        return {{0, Step::CalibrateMotor}};
    case Action::FirstEncoderCalibration:
        return {{0, Step::StopMotor}, {500, Step::ResetFirstEncCalibration}, {200, Step::StartMotor}};
    case Action::PhaseOrderIdentification:
        return {{0, Step::StopMotor}, {500, Step::ResetPhaseOrderCalibration}, {200, Step::StartMotor}};
    case Action::SecondEncoderReset:
        // The motor model sends its user commands one at a time, so the read goes out after the
        // reset's answer and cannot take the reset's reply for its own.
        return {{0, Step::ResetSecondEncCalibration}, {0, Step::RetrieveParameters}};
    case Action::SetZeroUsb:
        // The page follows the read's answer (every parameter read refreshes it), not the send.
        return {{0, Step::SetZero}, {50, Step::RetrieveParameters}};
    case Action::SetZeroAspep:
        // Every parameter edited since the last read goes with it, as SYNC sends them.
        return {{0, Step::SetZero}, {0, Step::UpdateParameters}};
    case Action::None:
        break;
    }
    return {};
}

namespace {

void runFrom(std::shared_ptr<const QList<SequenceStep>> steps, qsizetype index, const Schedule &schedule,
             const std::shared_ptr<std::function<void(Step)>> &perform)
{
    // Steps without a delay run in the same turn, in order.
    while (index < steps->size()) {
        const SequenceStep &s = steps->at(index);
        if (index > 0 && s.delayMs > 0) {
            schedule(s.delayMs, [steps, index, schedule, perform] {
                (*perform)(steps->at(index).step);
                runFrom(steps, index + 1, schedule, perform);
            });
            return;
        }
        (*perform)(s.step);
        ++index;
    }
}

} // namespace

void runSequence(const QList<SequenceStep> &steps, const Schedule &schedule, std::function<void(Step)> perform)
{
    runFrom(std::make_shared<const QList<SequenceStep>>(steps), 0, schedule,
            std::make_shared<std::function<void(Step)>>(std::move(perform)));
}

} // namespace rv::paramrows

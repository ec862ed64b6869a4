#pragma once

#include "paramrows/row_types.h"

#include <QList>

#include <functional>

// What the buttons of the motor parameters tab do, step by step. No step waits for the previous
// command's answer; a later step is started by a one-shot timer, so the delays are part of the
// data. The timers belong to the motor model, not to the page: a calibration started just before
// the drawer closes still restarts the motor.
namespace rv::paramrows {

enum class Step {
    StopMotor,
    StartMotor,
    ResetFirstEncCalibration,
    ResetPhaseOrderCalibration,
    ResetSecondEncCalibration,
    RetrieveParameters,
    SetZero,
    UpdateParameters,
    CalibrateMotor,
};

struct SequenceStep
{
    int delayMs; // after the previous step (the first step runs at once)
    Step step;

    bool operator==(const SequenceStep &) const = default;
};

// The steps of a button's action.
QList<SequenceStep> actionSequence(Action action);

// Runs `task` once, `delayMs` from now, on the event loop.
using Schedule = std::function<void(int delayMs, std::function<void()> task)>;

// Runs the steps: the first at once (when its delay is 0), each later one `delayMs` after the one
// before it, through `schedule`. `perform` carries a step out.
void runSequence(const QList<SequenceStep> &steps, const Schedule &schedule, std::function<void(Step)> perform);

} // namespace rv::paramrows

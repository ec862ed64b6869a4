#pragma once

#include "paramrows/motor_ops.h"
#include "paramrows/row_types.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace rv {

class Motor;
class Scheduler;

// What the parameters page's buttons do, as sequences of Motor operations. A delayed step runs
// on a one-shot task whose context is the Motor side (`sequenceContext`), never the page: once a
// sequence has started it runs to its end even if the drawer closes meanwhile. No step waits for
// the previous command's answer; the Motor itself sends user commands one at a time.
//
// The object holds nothing the steps need, so the page may own it and drop it at any time.
class ParamActions
{
public:
    // `ops` and `sequenceContext` must live as long as each other: a step runs only while the
    // context exists, and then calls `ops`.
    ParamActions(std::shared_ptr<MotorOps> ops, Scheduler &scheduler, QObject *sequenceContext);
    // On a real Motor, with the Motor's scheduler and the Motor as the context.
    explicit ParamActions(Motor &motor);

    // SHARE: the parameter export.
    void share();
    // SYNC tap: every parameter to the preferences store first, so a value sent to the motor is
    // also the one found at the next start; then the changed ones to the motor. Refused until
    // the link's parameters have been read.
    void sync();
    // RESET dialog, "OK".
    void resetConfirmed();
    // DFU dialog, "ENTER" (the dialog is closed first by the caller).
    void enterDfuConfirmed();

    // A tab button's sequence (paramrows/action_sequence.h): the steps due at once run now, the
    // later ones on the Motor side. The page follows the reads they cause on its own.
    void run(paramrows::Action action);

private:
    std::shared_ptr<MotorOps> m_ops;
    Scheduler &m_scheduler;
    QPointer<QObject> m_context;
};

} // namespace rv

#pragma once

#include "paramrows/motor_ops.h"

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
    // Pause between stopping the motor and the calibration reset, then before starting it again.
    static constexpr int kCalibrationResetDelayMs = 500;
    static constexpr int kCalibrationStartDelayMs = 200;
    // Pause between USB set-zero and the read of the parameters it changed.
    static constexpr int kUsbZeroReadDelayMs = 50;

    // `ops` and `sequenceContext` must live as long as each other: a step runs only while the
    // context exists, and then calls `ops`.
    ParamActions(std::shared_ptr<MotorOps> ops, Scheduler &scheduler, QObject *sequenceContext);
    // On a real Motor, with the Motor's scheduler and the Motor as the context.
    explicit ParamActions(Motor &motor);

    // SHARE: the parameter export.
    void share();
    // SYNC tap: every parameter to the preferences store first, so a value sent to the motor is
    // also the one found at the next start; then the changed ones to the motor.
    void sync();
    // RESET dialog, "OK".
    void resetConfirmed();
    // DFU dialog, "ENTER" (the dialog is closed first by the caller).
    void enterDfuConfirmed();

    // Motor parameters tab buttons.
    void calibrateMotor();          // USB "校准": the Motor drives the whole calibration
    void calibrateFirstEncoder();   // stop; +500 ms first-encoder reset; +200 ms start
    void identifyPhaseOrder();      // stop; +500 ms phase-order reset; +200 ms start
    void resetSecondEncoder();      // second-encoder reset, then at once a parameter read
    // USB set zero: setZero; +50 ms a parameter read, then `refresh` unless `page` is gone.
    void setZeroUsb(QObject *page, std::function<void()> refresh);
    // Serial/bridge set zero: setZero, then at once the pending edits to the motor (no
    // preferences write, unlike SYNC).
    void setZeroAspep();

private:
    // stop; +500 ms `reset`; +200 ms start.
    void stopResetStart(void (MotorOps::*reset)());

    std::shared_ptr<MotorOps> m_ops;
    Scheduler &m_scheduler;
    QPointer<QObject> m_context;
};

} // namespace rv

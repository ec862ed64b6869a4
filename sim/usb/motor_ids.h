#pragma once

#include "description.h"

namespace rv::usbsim {

// The endpoints the motor model reads and writes, looked up once per description. An id of -1
// (the description lacks the endpoint) reads as 0 and swallows writes.
struct MotorIds
{
    explicit MotorIds(const Description &description);

    // inputs
    int requestedState, controlMode, inputMode, inputPos, inputVel, inputTorque, mitKp, mitKd;
    int posGain, velLimit, enableVelLimit, enableTorqueModeVelLimit, velRampRate, torqueRampRate;
    int inputFilterBandwidth, trapVelLimit, torqueConstant, currentLim, calibrationCurrent;
    int phaseResistance, phaseInductance, polePairs, cpr;
    // outputs
    int axisError, currentState, isArmed, motorCalibrated, encoderReady, indexFound, phaseOffset;
    int phaseOffsetFloat, posEstimate, velEstimate, posEstimateCounts, velEstimateCounts;
    int shadowCount, countInCpr, posCircular, posCprCounts, encoderPhase;
    int posSetpoint, velSetpoint, torqueSetpoint, mechanicalPower, electricalPower;
    int iqSetpoint, iqMeasured, idSetpoint, idMeasured, ialpha, ibeta, phaseVel, controlPower;
    int phaseA, phaseB, phaseC, motorIbus, ibus, vbus, fetTemperature, motorTemperature, uptime;
};

} // namespace rv::usbsim

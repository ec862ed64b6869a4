#pragma once

#include "motor/conversions.h"
#include "motor/runtime_registers.h"

#include <QString>

namespace rv {

// One runtime record in the units the user reads: what the home page's gauges and the
// command-line monitor show. Built from the converted record, the parameters and the link mode.
struct RuntimeSummary
{
    int state = 0;
    QString stateKey;          // localisation key of the state's name
    double speedRpm = 0;       // output shaft
    double speedRefRpm = 0;
    double torqueNm = 0;       // output shaft
    double torqueRefNm = 0;
    double positionRad = 0;
    double busVoltage = 0;     // volts
    double powerW = 0;
    int motorTempC = 0;
    int driverTempC = 0;
    int faults = 0;
};

RuntimeSummary summarizeRuntime(const RuntimeRecord &record, const MotorUnits &units, bool usbMode);

} // namespace rv

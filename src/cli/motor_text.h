#pragma once

#include "common/localizations.h"
#include "common/number.h"
#include "motor/runtime_summary.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace rv {
class Motor;
}

namespace rv::cli {

// A number as JSON: integers stay integers; NaN and infinities, which JSON lacks, become null.
QJsonValue numberJson(const Number &n);

RuntimeSummary summaryOf(const Motor &motor);

// One line of the monitor: state, speeds, torques, position, bus voltage, power, temperatures.
QString runtimeLine(const RuntimeSummary &s, const DwLocalizations &ui);
QJsonObject runtimeJson(const RuntimeSummary &s, const DwLocalizations &ui);

// The runtime record by register id with the motor bit clear, values after conversion.
QJsonObject runtimeRecordJson(const Motor &motor);
// The parameters by name, in set order.
QJsonObject parametersJson(const Motor &motor);

} // namespace rv::cli

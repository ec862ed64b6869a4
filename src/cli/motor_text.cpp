/*
 * Turns a Motor's runtime registers and parameters into command-line output, either as one monitor
 * line or as JSON objects. summaryOf condenses the runtime registers, together with the motor's
 * units and link mode, into a RuntimeSummary, and runtimeLine and runtimeJson render that summary.
 * runtimeRecordJson and parametersJson read the motor directly. Every JSON number goes through
 * numberJson, so integers and non-finite values come out the same way in each object.
 */
#include "cli/motor_text.h"

#include "common/angles.h"
#include "motor/motor.h"
#include "motor/parameter_catalogue.h"
#include "motor/parameter_file.h"
#include "protocol/motor_control_protocol.h"

#include <QJsonObject>

#include <cmath>

namespace rv::cli {

QJsonValue numberJson(const Number &n)
{
    if (n.isInteger())
        return QJsonValue(static_cast<qint64>(n.toInt()));
    const double d = n.toDouble();
    return std::isfinite(d) ? QJsonValue(d) : QJsonValue(QJsonValue::Null);
}

RuntimeSummary summaryOf(const Motor &motor)
{
    return summarizeRuntime(motor.runtimeRegs(), motor.units(), motor.mcp().usbMode());
}

QString runtimeLine(const RuntimeSummary &s, const DwLocalizations &ui)
{
    const double degrees = radiansToDegrees(s.positionRad);
    // An empty localization prints "?" instead, so the line still shows the raw state number in
    // brackets, for example "?(3)".
    QString stateText = ui.toLocal(s.stateKey);
    if (stateText.isEmpty())
        stateText = QStringLiteral("?");
    return QStringLiteral("%1(%2) speed %3/%4 rpm  torque %5/%6 N·m  position %7°  bus %8 V  power %9 W  "
                          "temp motor %10 °C driver %11 °C")
        .arg(stateText)
        .arg(s.state)
        .arg(s.speedRpm, 0, 'f', 1)
        .arg(s.speedRefRpm, 0, 'f', 1)
        .arg(s.torqueNm, 0, 'f', 3)
        .arg(s.torqueRefNm, 0, 'f', 3)
        .arg(degrees, 0, 'f', 2)
        .arg(s.busVoltage, 0, 'f', 1)
        .arg(s.powerW, 0, 'f', 0)
        .arg(s.motorTempC)
        .arg(s.driverTempC);
}

QJsonObject runtimeJson(const RuntimeSummary &s, const DwLocalizations &ui)
{
    // Unlike runtimeLine, stateName stays empty when there is no localization, and the position
    // stays in radians.
    return QJsonObject{
        {QStringLiteral("state"), s.state},
        {QStringLiteral("stateName"), ui.toLocal(s.stateKey)},
        {QStringLiteral("speedRpm"), s.speedRpm},
        {QStringLiteral("speedRefRpm"), s.speedRefRpm},
        {QStringLiteral("torqueNm"), s.torqueNm},
        {QStringLiteral("torqueRefNm"), s.torqueRefNm},
        {QStringLiteral("positionRad"), s.positionRad},
        {QStringLiteral("busVoltage"), s.busVoltage},
        {QStringLiteral("powerW"), s.powerW},
        {QStringLiteral("motorTempC"), s.motorTempC},
        {QStringLiteral("driverTempC"), s.driverTempC},
        {QStringLiteral("faults"), s.faults},
    };
}

QJsonObject runtimeRecordJson(const Motor &motor)
{
    QJsonObject out;
    for (const auto &[key, value] : motor.runtimeRegs())
        out.insert(QString::number(key & ~1), numberJson(value));
    return out;
}

QJsonObject parametersJson(const Motor &motor)
{
    // QJsonObject sorts its keys; the order of the set is kept by parameter lines, not here.
    QJsonObject out;
    const ParameterSet &set = motor.parameters();
    // Only the ids read in this link's mode are listed, and when the catalogue has no entry the id
    // number becomes the key.
    for (int id : readParameterIds(set, motor.mcp().usbMode())) {
        const ParameterInfo *info = findParameter(id);
        out.insert(info ? QString::fromLatin1(info->name) : QString::number(id), numberJson(set.at(id)));
    }
    return out;
}

} // namespace rv::cli

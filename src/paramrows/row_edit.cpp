#include "paramrows/row_edit.h"

#include "common/preferences.h"
#include "motor/parameter_catalogue.h"
#include "paramrows/value_format.h"

#include <algorithm>
#include <cmath>

namespace rv::paramrows {

namespace {

constexpr std::int64_t kLowByte = 0xFF;
constexpr std::int64_t kAlgorithmBits = 0xFFFF00;
constexpr std::int64_t kMaxDuration16 = 65535;
constexpr std::int64_t kMaxDuration32 = 4294967295LL;

double gearRatio(const ParameterSet &set)
{
    // The set always holds the gear ratio; the fallback (6) only guards a set built elsewhere.
    const auto g = parameterValue(set, param::GearRatio);
    return g ? g->toDouble() : 6.0;
}

const Number *valueOf(const Field &field, const ParameterSet &set)
{
    return field.source == Source::Parameter ? set.get(field.id) : nullptr;
}

Edit parameters(const Field &field, Number value)
{
    Edit e;
    e.kind = Edit::Kind::Parameters;
    e.values.append({field.id, value});
    if (field.alsoWrites >= 0)
        e.values.append({field.alsoWrites, value});
    return e;
}

Edit preference(std::optional<std::int64_t> value)
{
    Edit e;
    if (value) {
        e.kind = Edit::Kind::Preference;
        e.prefValue = *value;
    }
    return e;
}

} // namespace

QString fieldText(const Field &field, const ParameterSet &set, const Preferences *prefs, double positionRad)
{
    if (field.source == Source::Position)
        return fixedText(positionRad, field.decimals);
    if (field.source == Source::Preference) {
        if (!prefs || !field.prefKey)
            return {};
        const auto v = prefs->getInt(QString::fromLatin1(field.prefKey));
        return v ? QString::number(*v) : QString();
    }
    const Number *v = valueOf(field, set);
    if (!v)
        return {};
    switch (field.format) {
    case Format::Plain:
        return plainText(*v);
    case Format::Fixed:
        return fixedText(v->toDouble(), field.decimals);
    case Format::IntegerPart:
        return integerPartText(*v);
    case Format::OutputRpm: {
        const auto rpm = turnsToOutputRpm(v->toDouble(), gearRatio(set));
        return rpm ? fixedText(*rpm, 2) : QString();
    }
    case Format::ZeroTurns: {
        const auto rad = zeroTurnsToRad(v->toDouble(), gearRatio(set));
        return rad ? fixedText(*rad, 2) : QString();
    }
    case Format::ZeroCounts:
        return fixedText(zeroCountsToRad(v->toInt()), 2);
    case Format::LowByte:
        return QString::number(v->toInt() & kLowByte);
    case Format::AlgorithmCode:
        return QString::number(v->toInt() & kAlgorithmBits);
    case Format::None:
    case Format::CalibratedBelowOne:
    case Format::CalibratedUnlessMax:
        break;
    }
    return {};
}

std::optional<int> shownOption(const Field &field, const ParameterSet &set)
{
    const Number *v = valueOf(field, set);
    if (!v)
        return std::nullopt;
    std::int64_t value = v->toInt();
    if (field.format == Format::AlgorithmCode)
        value &= kAlgorithmBits;
    if (value == 0 && field.zeroShowsAs >= 0)
        value = field.zeroShowsAs;
    for (const Option &o : field.options)
        if (o.value == value)
            return o.value;
    return std::nullopt;
}

bool switchIsOn(const Field &field, const ParameterSet &set)
{
    const Number *v = valueOf(field, set);
    return v && numericallyEquals(*v, 1.0);
}

bool fieldEnabled(const Field &field, const ParameterSet &set)
{
    if (field.enabledBy < 0)
        return true;
    const Number *v = set.get(field.enabledBy);
    return v && numericallyEquals(*v, 1.0);
}

bool isCalibrated(const Field &field, const ParameterSet &set)
{
    const Number *v = valueOf(field, set);
    if (!v)
        return false;
    if (field.format == Format::CalibratedUnlessMax)
        return !numericallyEquals(*v, static_cast<double>(kSecondEncoderNotCalibrated));
    return v->toDouble() >= 1.0;
}

std::int64_t stepperValue(const Field &field, const ParameterSet &set)
{
    const Number *v = valueOf(field, set);
    return v ? v->toInt() : 0;
}

Edit editFromText(const Field &field, QStringView text, const ParameterSet &set)
{
    switch (field.parse) {
    case Parse::Integer:
        if (const auto v = parseInt32(text))
            return parameters(field, Number::integer(*v));
        break;
    case Parse::Real:
        if (const auto v = parseReal(text))
            return parameters(field, Number::real(*v));
        break;
    case Parse::RealTruncated:
        if (const auto v = parseRealTruncated(text))
            return parameters(field, Number::integer(*v));
        break;
    case Parse::IntegerClamped:
        if (const auto v = parseInt32(text))
            return parameters(field, Number::integer(std::clamp<std::int64_t>(*v, field.clampMin, field.clampMax)));
        break;
    case Parse::OutputRpm:
        if (const auto rpm = parseReal(text))
            if (const auto turns = outputRpmToTurns(*rpm, gearRatio(set)))
                return parameters(field, Number::real(*turns));
        break;
    case Parse::Segments: {
        const auto n = Number::parse(text);
        const Number *held = set.get(field.id);
        // Negative counts are no segment counts: bits 8..23 must never be touched from here.
        if (!n || !n->isInteger() || n->toInt() < 0 || !held)
            break;
        if (n->toInt() > kLowByte) {
            Edit e;
            e.kind = Edit::Kind::Warning;
            e.warning = kSegmentsTooLarge;
            return e;
        }
        return parameters(field, Number::integer((held->toInt() & kAlgorithmBits) | n->toInt()));
    }
    case Parse::Duration16:
        return preference(parseUnsigned(text, kMaxDuration16));
    case Parse::Duration32:
        return preference(parseUnsigned(text, kMaxDuration32));
    case Parse::None:
    case Parse::Option:
    case Parse::AlgorithmOption:
    case Parse::OnOff:
    case Parse::StepperValue:
        break;
    }
    return {};
}

Edit editFromOption(const Field &field, int value, const ParameterSet &set)
{
    if (field.parse == Parse::AlgorithmOption) {
        const Number *held = set.get(field.id);
        if (!held)
            return {};
        return parameters(field, Number::integer((held->toInt() & kLowByte) | value));
    }
    if (field.parse == Parse::Option)
        return parameters(field, Number::integer(value));
    return {};
}

Edit editFromSwitch(const Field &field, bool on)
{
    if (field.parse != Parse::OnOff)
        return {};
    return parameters(field, Number::integer(on ? 1 : 0));
}

Edit editFromStepper(const Field &field, std::int64_t value)
{
    if (field.parse != Parse::StepperValue)
        return {};
    // The pole-pair count travels as an int32.
    return parameters(field, Number::integer(std::clamp<std::int64_t>(value, 0, 2147483647)));
}

EditOutcome applyEdit(const Field &field, const Edit &edit, ParameterSet &set, Preferences *prefs)
{
    EditOutcome out;
    const bool rebuilds = field.kind == FieldKind::Dropdown || field.kind == FieldKind::Switch;
    switch (edit.kind) {
    case Edit::Kind::Nothing:
        break;
    case Edit::Kind::Parameters:
        for (const auto &[id, value] : edit.values) {
            if (Number *held = set.get(id)) {
                *held = value;
                out.stored = true;
            }
        }
        out.refresh = rebuilds;
        break;
    case Edit::Kind::Preference:
        if (prefs && field.prefKey) {
            prefs->setInt(QString::fromLatin1(field.prefKey), edit.prefValue);
            out.stored = true;
        }
        break;
    case Edit::Kind::Warning:
        out.warning = edit.warning;
        out.refresh = true;
        break;
    }
    return out;
}

QList<std::optional<Number>> heldValues(const Field &field, const ParameterSet &set, const Preferences *prefs)
{
    QList<std::optional<Number>> out;
    if (field.source == Source::Preference) {
        if (prefs && field.prefKey)
            if (const auto v = prefs->getInt(QString::fromLatin1(field.prefKey)))
                out.append(Number::integer(*v));
        if (out.isEmpty())
            out.append(std::nullopt);
        return out;
    }
    for (int id : {field.id, field.alsoWrites}) {
        if (id < 0)
            continue;
        const Number *v = set.get(id);
        out.append(v ? std::optional<Number>(*v) : std::nullopt);
    }
    // A converted display depends on the gear ratio as well.
    if (field.format == Format::OutputRpm || field.format == Format::ZeroTurns) {
        const Number *g = set.get(param::GearRatio);
        out.append(g ? std::optional<Number>(*g) : std::nullopt);
    }
    return out;
}

bool textHoldsValue(const Field &field, QStringView text, const ParameterSet &set, const Preferences *prefs)
{
    const Edit e = editFromText(field, text, set);
    if (e.kind == Edit::Kind::Preference) {
        const auto held = prefs && field.prefKey ? prefs->getInt(QString::fromLatin1(field.prefKey)) : std::nullopt;
        return held && *held == e.prefValue;
    }
    if (e.kind != Edit::Kind::Parameters)
        return false;
    for (const auto &[id, value] : e.values) {
        const Number *held = set.get(id);
        if (!held || !numericallyEqual(*held, value))
            return false;
    }
    return true;
}

} // namespace rv::paramrows

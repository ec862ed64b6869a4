/*
 * Turns a field's held value into what the page shows (text, chosen option, switch state, enabled
 * and calibrated flags), and turns typed text, dropdown choices, switch flips and stepper values
 * into an `Edit`. Building an `Edit` never touches the set; only `applyEdit` writes it into the
 * parameter set or the preferences. A field with `alsoWrites >= 0` gets the same value under a
 * second id. The RPM and zero-turns formats convert through the gear ratio held in the same set. A
 * refused `Edit` carries a reason and bounds, which `refusalText` turns into a message.
 */
#include "paramrows/row_edit.h"

#include "common/preferences.h"
#include "motor/parameter_catalogue.h"
#include "motor/parameter_file.h"
#include "paramrows/value_format.h"

#include <algorithm>
#include <cmath>

namespace rv::paramrows {

namespace {

// The segment count lives in bits 0..7 of the packed word, and the algorithm code in bits 8..23.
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

// Both ids receive the identical value, so they cannot drift apart through this path.
Edit parameters(const Field &field, Number value)
{
    Edit e;
    e.kind = Edit::Kind::Parameters;
    e.values.append({field.id, value});
    if (field.alsoWrites >= 0)
        e.values.append({field.alsoWrites, value});
    return e;
}

// An empty value leaves the `Edit` default-constructed, which `applyEdit` treats as nothing to do.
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

// Position fields show `positionRad`, and preference fields show the stored integer. Parameter
// fields are shown by format; the calibrated formats and None yield empty text.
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
        // For example 0x1234 & 0xFF gives 0x34, shown as "52". AlgorithmCode keeps bits 8..23, so
        // 0x123405 shows as the number 0x123400.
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

// A held 0 with `zeroShowsAs` 2 selects option 2 if the list has it. A value with no matching
// option selects nothing.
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
    // Only a value numerically equal to 1 counts as on; a missing value is off.
    return v && numericallyEquals(*v, 1.0);
}

bool fieldEnabled(const Field &field, const ParameterSet &set)
{
    // A field with no `enabledBy` is always enabled. Otherwise the field is enabled only while
    // that parameter is present and equals 1.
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
    // CalibratedUnlessMax means calibrated unless the value equals the not-calibrated marker. The
    // other formats are calibrated from 1 upward.
    if (field.format == Format::CalibratedUnlessMax)
        return !numericallyEquals(*v, static_cast<double>(kSecondEncoderNotCalibrated));
    return v->toDouble() >= 1.0;
}

std::int64_t stepperValue(const Field &field, const ParameterSet &set)
{
    const Number *v = valueOf(field, set);
    return v ? v->toInt() : 0;
}

namespace {

constexpr double kInt32Low = -2147483648.0;
constexpr double kInt32High = 2147483647.0;
constexpr double kUint32High = 4294967295.0;

Edit refused(Refusal why, double low = 0.0, double high = 0.0)
{
    Edit e;
    e.refusal = why;
    e.low = low;
    e.high = high;
    return e;
}

// Why a text the rule did not take is no value of it: the rule takes numbers from `low` to `high`,
// and only whole ones when `wholeOnly`.
Edit refusedText(QStringView text, bool wholeOnly, double low, double high)
{
    // Reasons are checked in order: blank text, then unparsable or infinite text. A real lying
    // inside the range (for example "3.5" for an integer field) is "not whole". Anything else is
    // out of range and carries the bounds.
    if (text.trimmed().isEmpty())
        return refused(Refusal::Empty);
    const auto n = Number::parse(text);
    if (!n || !std::isfinite(n->toDouble()))
        return refused(Refusal::NotANumber);
    const double v = n->toDouble();
    if (wholeOnly && n->isReal() && v >= low && v <= high)
        return refused(Refusal::NotWhole);
    return refused(Refusal::OutOfRange, low, high);
}

} // namespace

Edit editFromText(const Field &field, QStringView text, const ParameterSet &set)
{
    switch (field.parse) {
    case Parse::Integer:
        if (const auto v = parseInt32(text))
            return parameters(field, Number::integer(*v));
        return refusedText(text, true, kInt32Low, kInt32High);
    case Parse::WholeNumber:
        if (const auto v = parseWholeInt32(text))
            return parameters(field, Number::integer(*v));
        return refusedText(text, true, kInt32Low, kInt32High);
    case Parse::Unsigned32:
        if (const auto v = parseUnsigned(text, static_cast<std::int64_t>(kUint32High)))
            return parameters(field, Number::integer(*v));
        return refusedText(text, true, 0.0, kUint32High);
    case Parse::Real:
        if (const auto v = parseReal(text))
            return parameters(field, Number::real(*v));
        return refusedText(text, false, -kFloat32Max, kFloat32Max);
    case Parse::RealTruncated:
        if (const auto v = parseRealTruncated(text))
            return parameters(field, Number::integer(*v));
        return refusedText(text, false, kInt32Low, kInt32High);
    case Parse::IntegerClamped:
        // A valid int32 outside `clampMin`..`clampMax` is pulled to the nearer limit, not refused.
        if (const auto v = parseInt32(text))
            return parameters(field, Number::integer(std::clamp<std::int64_t>(*v, field.clampMin, field.clampMax)));
        return refusedText(text, true, kInt32Low, kInt32High);
    // Typed output RPM is converted back to turns through the gear ratio. If that conversion
    // fails, a zero or non-finite gear ratio is reported as such. Otherwise the bound is float32
    // max scaled by 60/|gear|; with gear 6, that is ten times float32 max.
    case Parse::OutputRpm: {
        const auto rpm = parseReal(text);
        if (!rpm)
            return refusedText(text, false, -kFloat32Max, kFloat32Max);
        const double gear = gearRatio(set);
        if (const auto turns = outputRpmToTurns(*rpm, gear))
            return parameters(field, Number::real(*turns));
        if (!std::isfinite(gear) || gear == 0.0)
            return refused(Refusal::NoGearRatio);
        const double limit = kFloat32Max * 60.0 / std::fabs(gear);
        return refused(Refusal::OutOfRange, -limit, limit);
    }
    // Only the low byte is replaced. With a held value of 0x123405, typing "7" stores 0x123407. A
    // held value must exist, or the text is refused.
    case Parse::Segments: {
        const auto n = Number::parse(text);
        const Number *held = set.get(field.id);
        // Negative counts are no segment counts: bits 8..23 must never be touched from here.
        if (!n || !n->isInteger() || n->toInt() < 0 || !held)
            return refusedText(text, true, 0.0, static_cast<double>(kLowByte));
        // A count above 255 gives a warning rather than a refusal; applying it stores nothing and
        // redraws the field.
        if (n->toInt() > kLowByte) {
            Edit e;
            e.kind = Edit::Kind::Warning;
            e.warning = kSegmentsTooLarge;
            return e;
        }
        return parameters(field, Number::integer((held->toInt() & kAlgorithmBits) | n->toInt()));
    }
    // Durations go to the preferences under the field's key, not to the parameter set.
    case Parse::Duration16:
        if (const auto v = parseUnsigned(text, kMaxDuration16))
            return preference(v);
        return refusedText(text, true, 0.0, static_cast<double>(kMaxDuration16));
    case Parse::Duration32:
        if (const auto v = parseUnsigned(text, kMaxDuration32))
            return preference(v);
        return refusedText(text, true, 0.0, static_cast<double>(kMaxDuration32));
    case Parse::None:
    case Parse::Option:
    case Parse::AlgorithmOption:
    case Parse::OnOff:
    case Parse::StepperValue:
        break;
    }
    return {};
}

namespace {

// A bound as a person reads it: whole numbers in full, the float32 limit in exponent form.
QString boundText(double v)
{
    // For example 255 shows as "255", while the float32 limit shows in exponent form with 8
    // significant digits.
    if (std::trunc(v) == v && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 8);
}

} // namespace

QString refusalText(const Edit &edit, const UiContext &ui)
{
    switch (edit.refusal) {
    case Refusal::None:
        return {};
    case Refusal::Empty:
        return ui.toLocal(QStringLiteral("请输入数值"));
    case Refusal::NotANumber:
        return ui.toLocal(QStringLiteral("不是有效的数字"));
    case Refusal::NotWhole:
        return ui.toLocal(QStringLiteral("必须是整数"));
    case Refusal::OutOfRange:
        return ui.toLocal(QStringLiteral("超出范围")) + QStringLiteral(": ") + boundText(edit.low) +
               QStringLiteral(" ~ ") + boundText(edit.high);
    case Refusal::NoGearRatio:
        return ui.toLocal(QStringLiteral("减速比为0，无法换算"));
    }
    return {};
}

bool fieldUnsynced(const Field &field, const ParameterSet &set, const ParameterSet &retrieved)
{
    // Only editable parameter fields can be unsynced. An id missing from either set counts as in
    // step.
    if (field.source != Source::Parameter || !field.editable())
        return false;
    for (int id : {field.id, field.alsoWrites}) {
        if (id < 0)
            continue;
        const Number *value = set.get(id);
        const Number *read = retrieved.get(id);
        if (value && read && !numericallyEqual(*value, *read))
            return true;
    }
    return false;
}

QString fieldName(const Row &row, const Field &field, const UiContext &ui)
{
    const QString label = row.label.show(ui);
    // A label alone names the field unless the row has more than one text field. In that case a
    // non-empty hint is added in brackets, and an empty label falls back to the hint.
    int textFields = 0;
    for (const Field &f : row.fields)
        if (f.kind == FieldKind::Text)
            ++textFields;
    const QString hint = field.hint.show(ui);
    if (label.isEmpty())
        return hint;
    if (textFields > 1 && !hint.isEmpty())
        return label + QStringLiteral(" (") + hint + QLatin1Char(')');
    return label;
}

QString syncRefusalText(const QStringList &invalidFields, const UiContext &ui)
{
    return ui.toLocal(QStringLiteral("以下参数无效，未同步：")) + invalidFields.join(QStringLiteral(", "));
}

Edit editFromOption(const Field &field, int value, const ParameterSet &set)
{
    // The held low byte (the segment count) is kept and the chosen option value is ORed in.
    // Without a held value, nothing is edited.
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
    // Only dropdowns and switches ask for a refresh after a parameter write.
    const bool rebuilds = field.kind == FieldKind::Dropdown || field.kind == FieldKind::Switch;
    switch (edit.kind) {
    case Edit::Kind::Nothing:
        break;
    case Edit::Kind::Parameters:
        for (const auto &[id, value] : edit.values) {
            // Ids absent from the set are skipped silently. `stored` is true if at least one id
            // was written.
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
        // The refresh lets the field show the held value again instead of the rejected text.
        out.refresh = true;
        break;
    }
    return out;
}

QList<std::optional<Number>> heldValues(const Field &field, const ParameterSet &set, const Preferences *prefs)
{
    QList<std::optional<Number>> out;
    // A preference field yields exactly one entry, empty when no preference is stored or `prefs`
    // is null.
    if (field.source == Source::Preference) {
        if (prefs && field.prefKey)
            if (const auto v = prefs->getInt(QString::fromLatin1(field.prefKey)))
                out.append(Number::integer(*v));
        if (out.isEmpty())
            out.append(std::nullopt);
        return out;
    }
    // The parameter value comes first, then the `alsoWrites` value; a missing value is kept as an
    // empty entry, so positions stay fixed.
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
    // The text is parsed exactly as a typed edit would be. Refusals, warnings and nothing-edits
    // never match the held value.
    const Edit e = editFromText(field, text, set);
    if (e.kind == Edit::Kind::Preference) {
        const auto held = prefs && field.prefKey ? prefs->getInt(QString::fromLatin1(field.prefKey)) : std::nullopt;
        return held && *held == e.prefValue;
    }
    if (e.kind != Edit::Kind::Parameters)
        return false;
    // Reals as the motor holds them: "2.3" means the 2.299999952316284 a float32 read gave.
    for (const auto &[id, value] : e.values) {
        const Number *held = set.get(id);
        if (!held || !sameParameterValue(*held, value))
            return false;
    }
    return true;
}

} // namespace rv::paramrows

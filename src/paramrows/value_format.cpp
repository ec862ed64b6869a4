/*
 * Formats parameter values as text and parses typed text against the wire's int32 and float32
 * limits, using Number for the text itself. The parse rules build on each other: parseWholeInt32
 * and parseRealTruncated start from parseInt32 and parseReal, and the float32 limit applies in
 * parseReal and outputRpmToTurns. Gear conversions yield nothing for a zero or non-finite gear,
 * and isUnicastIpv4 checks a bridge address digit by digit.
 */
#include "paramrows/value_format.h"

#include <QStringList>

#include <cmath>
#include <limits>
#include <numbers>

namespace rv::paramrows {

namespace {

// Held as int64 so a parsed int64 value compares against them without narrowing.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

bool fitsFloat32(double v)
{
    // NaN and both infinities fail isfinite, so only finite magnitudes up to kFloat32Max pass.
    return std::isfinite(v) && std::fabs(v) <= kFloat32Max;
}

bool usableGear(double gear)
{
    return std::isfinite(gear) && gear != 0.0;
}

} // namespace

QString plainText(const Number &value)
{
    // Integers keep their exact text; only reals go through the float32 text form.
    return value.isInteger() ? value.toText() : float32Text(value.toDouble());
}

QString fixedText(double value, int decimals)
{
    if (!std::isfinite(value))
        return {};
    // QString::number is locale-independent: always a point, never a group separator.
    return QString::number(value, 'f', decimals);
}

QString integerPartText(const Number &value)
{
    return QString::number(value.toInt());
}

std::optional<std::int64_t> parseInt32(QStringView text)
{
    // A text with a point or an exponent is not an integer and is refused here, even when its
    // value is whole.
    const auto n = Number::parse(text);
    if (!n || !n->isInteger())
        return std::nullopt;
    const std::int64_t v = n->toInt();
    // The range check is done in int64, so "2147483648" is refused rather than wrapped.
    if (v < kInt32Min || v > kInt32Max)
        return std::nullopt;
    return v;
}

std::optional<std::int64_t> parseWholeInt32(QStringView text)
{
    if (const auto v = parseInt32(text))
        return v;
    const auto n = Number::parse(text);
    // An integer text that reaches this line already failed parseInt32 by leaving int32, so it is
    // refused rather than read again as a double.
    if (!n || n->isInteger())
        return std::nullopt;
    const double d = n->toDouble();
    // "7.00" gives 7; "6.5" truncates to 6, which differs from 6.5, so it is refused.
    if (!std::isfinite(d) || std::trunc(d) != d || d < static_cast<double>(kInt32Min) ||
        d > static_cast<double>(kInt32Max))
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

std::optional<double> parseReal(QStringView text)
{
    const auto n = Number::parse(text);
    if (!n)
        return std::nullopt;
    const double v = n->toDouble();
    // "1e39" parses as a finite double but exceeds kFloat32Max, so it is refused.
    if (!fitsFloat32(v))
        return std::nullopt;
    return v;
}

std::optional<std::int64_t> parseRealTruncated(QStringView text)
{
    const auto v = parseReal(text);
    if (!v)
        return std::nullopt;
    // "-2.7" gives -2; "3e9" passes parseReal but truncates beyond int32 and gives nothing.
    const double t = std::trunc(*v);
    if (t < static_cast<double>(kInt32Min) || t > static_cast<double>(kInt32Max))
        return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::optional<std::int64_t> parseUnsigned(QStringView text, std::int64_t max)
{
    const auto n = Number::parse(text);
    if (!n || !n->isInteger())
        return std::nullopt;
    const std::int64_t v = n->toInt();
    // With `max` 65535, "65535" passes and "-1" and "65536" give nothing.
    if (v < 0 || v > max)
        return std::nullopt;
    return v;
}

std::optional<double> turnsToOutputRpm(double turnsPerSecond, double gear)
{
    if (!usableGear(gear) || !std::isfinite(turnsPerSecond))
        return std::nullopt;
    // With 10 turns/s and G 6: 10 × 60 ÷ 6 = 100 RPM.
    return turnsPerSecond * 60.0 / gear;
}

std::optional<double> outputRpmToTurns(double rpm, double gear)
{
    if (!usableGear(gear) || !std::isfinite(rpm))
        return std::nullopt;
    // With 100 RPM and G 6: 100 × 6 ÷ 60 = 10 turns/s; this direction alone checks the float32
    // range, since its result is stored.
    const double turns = rpm * gear / 60.0;
    if (!fitsFloat32(turns))
        return std::nullopt;
    return turns;
}

std::optional<double> zeroTurnsToRad(double turns, double gear)
{
    if (!usableGear(gear) || !std::isfinite(turns))
        return std::nullopt;
    // With 6 turns and G 6 the result is one full turn of the output, 2π rad.
    return turns * 2.0 * std::numbers::pi / gear;
}

double zeroCountsToRad(std::int64_t counts)
{
    // 2π / 65536, the factor the motor's firmware documents for its zero position.
    return static_cast<double>(counts) * 0.00009587379924285257;
}

bool numericallyEqual(const Number &a, const Number &b)
{
    // Two integers compare exactly as int64; any real in the pair makes both compare as doubles,
    // so 1 equals 1.0.
    if (a.isInteger() && b.isInteger())
        return a.toInt() == b.toInt();
    return a.toDouble() == b.toDouble();
}

bool numericallyEquals(const Number &a, double b)
{
    return a.toDouble() == b;
}

bool isUnicastIpv4(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 address = 0;
    for (const QString &part : parts) {
        // Decimal only, and no leading zero: "010" reads as 8 in some resolvers and 10 in others.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == QLatin1Char('0')))
            return false;
        // Only digits pass, so a sign or a blank inside a part is refused before toInt reads it.
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        const int octet = part.toInt();
        if (octet > 255)
            return false;
        address = (address << 8) | static_cast<quint32>(octet);
    }
    if (address == 0)
        return false;                       // "any"
    if ((address >> 28) >= 0xE)
        return false;                       // multicast 224/4, reserved 240/4, broadcast
    return true;
}

} // namespace rv::paramrows

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace rv {

// A parameter or register value that remembers whether it is an integer or a real.
// The two print differently ("10" and "10.0") and the motor's wire types depend on it,
// so the kind travels with the value instead of being guessed from it.
class Number
{
public:
    Number() = default;
    static Number integer(std::int64_t value);
    static Number real(double value);

    bool isInteger() const { return m_isInteger; }
    bool isReal() const { return !m_isInteger; }

    // A real is truncated toward zero (saturating at the int64 range, NaN gives 0).
    std::int64_t toInt() const;
    double toDouble() const;

    // Integers in decimal; reals as the shortest text that reads back to the same double,
    // always with a fractional part, in exponent form below 1e-6 and from 1e21 ("1e-7", "1e+21").
    QString toText() const;

    // Reads a text written by toText() (or any decimal number): digits only give an integer,
    // anything with a point, an exponent, "NaN" or "Infinity" gives a real. C locale always.
    static std::optional<Number> parse(QStringView text);

    // Same kind and same value (a real NaN equals a real NaN, so stored sets compare sanely).
    bool operator==(const Number &other) const;

private:
    bool m_isInteger = true;
    std::int64_t m_int = 0;
    double m_real = 0.0;
};

// The text form of a real alone (shared by Number and by places that print plain doubles).
QString realToText(double value);
// The text of the single (float32) nearest `value`, laid out as realToText but with the shortest
// digits that read back to the same single: 2.3 for the 2.299999952316284 a motor reports when
// it holds 2.3 as a float32. Values beyond the single's range keep realToText's form.
QString float32Text(double value);
// The same text appended to `out`, without a string of its own: the data log writes thousands of
// values a second.
void appendRealText(QByteArray &out, double value);

} // namespace rv

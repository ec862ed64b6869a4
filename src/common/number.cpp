#include "common/number.h"

#include "common/digits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace rv {

Number Number::integer(std::int64_t value)
{
    Number n;
    n.m_isInteger = true;
    n.m_int = value;
    return n;
}

Number Number::real(double value)
{
    Number n;
    n.m_isInteger = false;
    n.m_real = value;
    return n;
}

std::int64_t Number::toInt() const
{
    if (m_isInteger)
        return m_int;
    if (std::isnan(m_real))
        return 0;
    if (m_real >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (m_real <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(m_real);
}

double Number::toDouble() const
{
    return m_isInteger ? static_cast<double>(m_int) : m_real;
}

QString Number::toText() const
{
    return m_isInteger ? QString::number(m_int) : realToText(m_real);
}

bool Number::operator==(const Number &other) const
{
    if (m_isInteger != other.m_isInteger)
        return false;
    if (m_isInteger)
        return m_int == other.m_int;
    if (std::isnan(m_real) && std::isnan(other.m_real))
        return true;
    return m_real == other.m_real;
}

namespace {

// Writes the text of `value` at `out` (room for 48 characters) and returns the position after it.
// Worked in fixed buffers: a recording writes thousands of values a second, and strings of 17
// digits no longer fit a std::string's own storage. `Shortest` is the type whose shortest
// round-trip digits are printed: double for a value of its own, float for one a motor holds as
// a single.
template <typename Shortest>
char *writeReal(char *out, double value)
{
    if (std::isnan(value))
        return writeText(out, "NaN");
    if (std::isinf(value))
        return writeText(out, value > 0 ? "Infinity" : "-Infinity");

    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+02"; then lay them out.
    char sci[64];
    const auto res =
        std::to_chars(sci, sci + sizeof sci - 1, static_cast<Shortest>(value), std::chars_format::scientific);
    *res.ptr = '\0'; // the exponent is read with atoi
    const char *p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    const char *ePos = std::find(p, static_cast<const char *>(res.ptr), 'e');
    char digits[32];
    int count = 0;
    for (const char *q = p; q < ePos; ++q) {
        if (*q != '.')
            digits[count++] = *q;
    }
    const int exponent = std::atoi(ePos + 1);
    const auto putDigits = [&out, &digits](int from, int to) {
        for (int i = from; i < to; ++i)
            *out++ = digits[i];
    };
    const auto putZeros = [&out](int n) {
        for (; n > 0; --n)
            *out++ = '0';
    };

    if (negative)
        *out++ = '-';
    const double magnitude = std::fabs(value);
    if (magnitude != 0.0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        putDigits(0, 1);
        if (count > 1) {
            *out++ = '.';
            putDigits(1, count);
        }
        out = writeText(out, exponent < 0 ? "e-" : "e+");
        return writeDigits(out, static_cast<std::uint64_t>(std::abs(exponent)));
    }
    if (exponent < 0) {
        out = writeText(out, "0.");
        putZeros(-exponent - 1);
        putDigits(0, count);
        return out;
    }
    const int intLen = exponent + 1;
    if (count <= intLen) {
        putDigits(0, count);
        putZeros(intLen - count);
        return writeText(out, ".0");
    }
    putDigits(0, intLen);
    *out++ = '.';
    putDigits(intLen, count);
    return out;
}

} // namespace

QString realToText(double value)
{
    char text[48];
    return QString::fromLatin1(text, writeReal<double>(text, value) - text);
}

void appendRealText(QByteArray &out, double value)
{
    char text[48];
    out.append(text, writeReal<double>(text, value) - text);
}

QString float32Text(double value)
{
    // Beyond the single's range the cast would print "Infinity" for a finite value.
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return realToText(value);
    char text[48];
    return QString::fromLatin1(text, writeReal<float>(text, static_cast<float>(value)) - text);
}

std::optional<Number> Number::parse(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed == u"NaN")
        return Number::real(std::numeric_limits<double>::quiet_NaN());
    if (trimmed == u"Infinity" || trimmed == u"+Infinity")
        return Number::real(std::numeric_limits<double>::infinity());
    if (trimmed == u"-Infinity")
        return Number::real(-std::numeric_limits<double>::infinity());

    const QByteArray latin = trimmed.toLatin1();
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    if (*begin == '+')
        ++begin;
    bool allDigits = begin != end;
    for (const char *p = (*begin == '-') ? begin + 1 : begin; p != end; ++p)
        allDigits = allDigits && (*p >= '0' && *p <= '9');
    if (allDigits && !(*begin == '-' && begin + 1 == end)) {
        std::int64_t v = 0;
        auto r = std::from_chars(begin, end, v);
        if (r.ec == std::errc() && r.ptr == end)
            return Number::integer(v);
        return std::nullopt; // out of the integer range
    }
    double d = 0;
    auto r = std::from_chars(begin, end, d);
    if (r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return Number::real(d);
}

} // namespace rv

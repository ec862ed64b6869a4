#include "common/number.h"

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

std::string realText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";

    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+02"; then lay them out.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const bool negative = sci.front() == '-';
    if (negative)
        sci.erase(0, 1);
    const auto ePos = sci.find('e');
    std::string digits = sci.substr(0, ePos);
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());

    // Built with append() rather than operator+ chains: gcc 12 reports a bogus -Wrestrict on those.
    std::string out;
    const double magnitude = std::fabs(value);
    if (magnitude != 0.0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        out.append(digits, 0, 1);
        if (digits.size() > 1)
            out.append(1, '.').append(digits, 1);
        out.append(exponent < 0 ? "e-" : "e+");
        out.append(std::to_string(std::abs(exponent)));
    } else if (exponent < 0) {
        out.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append(digits);
    } else {
        const auto intLen = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= intLen) {
            out.append(digits).append(intLen - digits.size(), '0').append(".0");
        } else {
            out.append(digits, 0, intLen).append(1, '.').append(digits, intLen);
        }
    }
    if (negative)
        out.insert(out.begin(), '-');
    return out;
}

} // namespace

QString realToText(double value)
{
    const std::string text = realText(value);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void appendRealText(QByteArray &out, double value)
{
    const std::string text = realText(value);
    out.append(text.data(), static_cast<qsizetype>(text.size()));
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

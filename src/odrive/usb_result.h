#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace rv {

// The outcome of a USB-side operation: a value, or the text of why there is none.
// Commands never throw to their callers, so failures on the wire and type failures of the
// endpoint tree ("Not an int", ...) travel as values and each caller decides what they mean.
template <typename T>
class UsbResult
{
public:
    static UsbResult success(T value)
    {
        UsbResult r;
        r.m_value.emplace(std::move(value));
        return r;
    }
    static UsbResult failure(QString error)
    {
        UsbResult r;
        r.m_error = std::move(error);
        return r;
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only meaningful when ok(); asking a failure for its value is a programming error and
    // throws std::bad_optional_access rather than reading garbage.
    const T &value() const & { return m_value.value(); }
    T &value() & { return m_value.value(); }
    T &&value() && { return std::move(m_value.value()); }
    T valueOr(T fallback) const { return m_value.value_or(std::move(fallback)); }

    // Empty when ok().
    const QString &error() const { return m_error; }

private:
    UsbResult() = default;

    std::optional<T> m_value;
    QString m_error;
};

} // namespace rv

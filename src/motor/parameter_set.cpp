#include "motor/parameter_set.h"

#include "common/preferences.h"
#include "logging/debuglogger.h"
#include "motor/parameter_catalogue.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <system_error>

namespace rv {

namespace {

constexpr int kFirstRealId = 128;
constexpr int kFirstUsbId = 256;

// Any decimal number, C locale. Number::parse gives up on integer digits beyond the int64 range;
// those still read as a real here.
std::optional<Number> parseNumber(const QString &text)
{
    if (auto n = Number::parse(text))
        return n;
    const QByteArray latin = text.trimmed().toLatin1();
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    if (begin != end && *begin == '+')
        ++begin;
    double d = 0;
    const auto r = std::from_chars(begin, end, d);
    if (begin == end || r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return Number::real(d);
}

// A stored text as the value of `id`, or nothing when it is no number (for an integer id: no
// finite number).
std::optional<Number> readStoredValue(int id, const QString &key, const QString &text)
{
    const auto n = parseNumber(text);
    if (!n)
        return std::nullopt;
    if (id >= kFirstRealId)
        return Number::real(n->toDouble());
    if (n->isInteger())
        return n;
    const double d = n->toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    if (std::trunc(d) == d && std::fabs(d) < 9.2e18)
        return Number::integer(static_cast<std::int64_t>(d));
    DebugLogger::i(QStringLiteral("Stored parameter %1 = \"%2\" is not an integer; kept as the real %3")
                       .arg(key, text, n->toText()));
    return n;
}

bool numericallyEqual(const Number &a, const Number &b)
{
    if (a.isInteger() && b.isInteger())
        return a.toInt() == b.toInt();
    const double x = a.toDouble();
    const double y = b.toDouble();
    // A NaN read from the motor and left alone is not an edit; don't write it back on every SYNC.
    if (std::isnan(x) && std::isnan(y))
        return true;
    return x == y;
}

} // namespace

ParameterSet defaultParameters()
{
    ParameterSet set;
    for (const auto &p : parameterCatalogue())
        set.insert(p.id, p.defaultValue.toNumber());
    return set;
}

std::optional<Number> parameterValue(const ParameterSet &set, int id)
{
    if (const Number *v = set.get(id))
        return *v;
    return parameterFallback(id);
}

QString preferenceKey(int id)
{
    if (id < kFirstRealId)
        return integerTableName(id);
    if (id < kFirstUsbId)
        return realTableName(id & 0x7F);
    return oId2String(id);
}

PrefsLoadResult loadParametersFromPrefs(ParameterSet &set, const Preferences &prefs)
{
    PrefsLoadResult result;
    for (auto &[id, value] : set) {
        const QString key = preferenceKey(id);
        if (key.isEmpty())
            continue; // an id the catalogue does not know has no key to load from
        // A value with a comma ("1,5") is read by the INI layer as a list, not a string: it is
        // there and it is no number, so it stops the loading like any other such text.
        const auto text = prefs.getRawText(key);
        if (!text)
            continue;
        const auto stored = prefs.getString(key) ? readStoredValue(id, key, *text) : std::nullopt;
        if (!stored) {
            DebugLogger::w(QStringLiteral("Stored parameter %1 = \"%2\" is not a number; stopped loading parameters "
                                          "there, it and every later parameter keep their current values")
                               .arg(key, *text));
            result.stopped = true;
            result.stoppedAtKey = key;
            return result;
        }
        value = *stored;
        ++result.loaded;
    }
    return result;
}

void storeParametersToPrefs(const ParameterSet &set, Preferences &prefs, bool usbMode)
{
    for (const auto &[id, value] : set) {
        if (usbMode && id < kFirstUsbId)
            continue;
        const QString key = preferenceKey(id);
        if (key.isEmpty())
            continue;
        // Every write goes to disk at once and this runs after every parameter read; most
        // values come back as they were stored, so leave those alone.
        const QString text = value.toText();
        if (prefs.getString(key) != text)
            prefs.setString(key, text);
    }
}

ParameterSet changeSet(const ParameterSet &parameters, const ParameterSet &retrieved, bool usbMode)
{
    ParameterSet changes;
    QStringList leftOut;
    for (const auto &[id, value] : parameters) {
        const Number *old = retrieved.get(id);
        if (old && numericallyEqual(*old, value))
            continue;
        if (!usbMode && id >= kFirstUsbId) {
            leftOut << QString::number(id);
            continue;
        }
        changes.insert(id, value);
    }
    if (!leftOut.isEmpty())
        DebugLogger::i(QStringLiteral("Changed parameters not written over ASPEP (ids of 256 and above travel as "
                                      "their low byte and would overwrite others): ")
                       + leftOut.join(QStringLiteral(", ")));
    return changes;
}

QString exportText(const ParameterSet &set)
{
    QStringList entries;
    for (const auto &[id, value] : set)
        entries << QString::number(id) + QStringLiteral(": ") + value.toText();
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

ParameterSet unsyncedEdits(const ParameterSet &parameters, const ParameterSet &retrieved)
{
    ParameterSet edits;
    for (const auto &[id, value] : parameters) {
        const auto read = retrieved.get(id);
        if (read && !numericallyEqual(*read, value))
            edits.insert(id, value);
    }
    return edits;
}

QList<int> restoreUnsyncedEdits(ParameterSet &parameters, const ParameterSet &edits, const ParameterSet &previousRead)
{
    QList<int> restored;
    for (const auto &[id, edit] : edits) {
        const auto before = previousRead.get(id);
        const auto now = parameters.get(id);
        if (before && now && numericallyEqual(*before, *now)) {
            parameters.insert(id, edit);
            restored.append(id);
        }
    }
    return restored;
}

} // namespace rv

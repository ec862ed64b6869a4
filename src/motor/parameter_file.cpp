/*
 * Parses an export's map text into a ParameterSet with a small tokenizer that stops at the first
 * fault and reports its one-based character position, then decides which ids a link writes or
 * reads and compares a motor's set with a file. carriedParameterIds is the shared filter:
 * compareWithFile checks only carried ids of the motor's set, turns each file value into its wire
 * form with fileValueForLink and compares that with sameParameterValue. File ids left over are
 * sorted into shared-endpoint and not-carried lists. The link mode comes in as a flag on every
 * call, and no state survives a call.
 */
#include "motor/parameter_file.h"

#include "motor/parameter_catalogue.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace rv {

namespace {

// Serial and bridge links only reach ids below this; from here on only USB endpoints serve an id.
constexpr int kFirstUsbId = 256;
// On serial and bridge links, ids below this travel as int32 and ids from here up as float32.
constexpr int kFirstRealId = 128;

// A small tokenizer over the map text; it reports the position of the first thing it dislikes.
class MapReader
{
public:
    // Keeps a reference, not a copy, so the text must outlive the reader; parseParameterExport
    // keeps both in one scope.
    explicit MapReader(const QString &text) : m_text(text) {}

    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }
    bool take(QChar c)
    {
        skipSpace();
        // Spaces are skipped before the check, so "{ 0 : 1 }" reads like "{0:1}"; on a mismatch
        // the position stays after the spaces, which is where fail reports.
        if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool atEnd()
    {
        skipSpace();
        return m_pos >= m_text.size();
    }
    // The characters up to the next separator, as written.
    QString token()
    {
        skipSpace();
        // The token can be empty: in "{:1}" the id token is "" because ':' ends it at once, and
        // the caller rejects it.
        const qsizetype start = m_pos;
        m_tokenStart = start;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c.isSpace() || c == QLatin1Char(':') || c == QLatin1Char(',') || c == QLatin1Char('}'))
                break;
            ++m_pos;
        }
        return m_text.mid(start, m_pos - start);
    }
    qsizetype pos() const { return m_pos; }
    // Where the last token() began.
    qsizetype tokenStart() const { return m_tokenStart; }

private:
    const QString &m_text;
    qsizetype m_pos = 0;
    qsizetype m_tokenStart = 0;
};

// Always returns false so callers can return its result; the position is made one-based, so the
// first character reads "at character 1".
bool fail(QString *error, const QString &what, qsizetype pos)
{
    if (error)
        *error = what + QStringLiteral(" at character %1").arg(pos + 1);
    return false;
}

// Endpoints the driver only reports: the bus voltage is a measurement, the current-loop gains
// follow from the bandwidth. A file's value for them (a snapshot's reading, say) is never a
// setting to write back; the driver refuses the write.
bool isReadOnlyEndpoint(const char *path)
{
    // Matched by content with strcmp, so a catalogue path matches whatever pointer holds it.
    static const char *const kReadOnly[] = {"vbus_voltage", "axis0.motor.current_control.p_gain",
                                           "axis0.motor.current_control.i_gain"};
    return std::any_of(std::begin(kReadOnly), std::end(kReadOnly),
                       [path](const char *p) { return std::strcmp(p, path) == 0; });
}

bool fitsFloat32(double v)
{
    // Rejects NaN, infinities and finite doubles beyond the largest float (about 3.4e38), which
    // would turn infinite when narrowed.
    return std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

} // namespace

std::optional<ParameterSet> parseParameterExport(const QString &text, QString *error)
{
    MapReader reader(text);
    ParameterSet set;
    if (!reader.take(QLatin1Char('{'))) {
        fail(error, QStringLiteral("expected '{'"), reader.pos());
        return std::nullopt;
    }
    // "{}" is accepted and gives an empty set; otherwise "id: value" pairs are read until '}'.
    if (!reader.take(QLatin1Char('}'))) {
        for (;;) {
            const QString idText = reader.token();
            const qsizetype idPos = reader.tokenStart();
            bool ok = false;
            // toInt also fails on digit strings beyond int range, such as "99999999999", and a '-'
            // fails the digit test, so every accepted id is a non-negative int.
            const int id = idText.toInt(&ok);
            // Only plain decimal digits: toInt would also take "+5" or " 5".
            const bool digits = !idText.isEmpty() && std::all_of(idText.cbegin(), idText.cend(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            });
            if (!ok || !digits) {
                fail(error, QStringLiteral("expected a parameter id, found '%1'").arg(idText), idPos);
                return std::nullopt;
            }
            // Checked before the ':' is read, so "{0:1,0:2}" fails pointing at the second 0.
            if (set.contains(id)) {
                fail(error, QStringLiteral("parameter id %1 appears twice").arg(id), idPos);
                return std::nullopt;
            }
            if (!reader.take(QLatin1Char(':'))) {
                fail(error, QStringLiteral("expected ':' after id %1").arg(id), reader.pos());
                return std::nullopt;
            }
            const QString valueText = reader.token();
            const qsizetype valuePos = reader.tokenStart();
            const std::optional<Number> value = Number::parse(valueText);
            if (!value) {
                fail(error, QStringLiteral("value of id %1 is not a number: '%2'").arg(id).arg(valueText), valuePos);
                return std::nullopt;
            }
            // Inserted only after all checks of this pair; any later fault still discards the
            // whole set.
            set.insert(id, *value);
            if (reader.take(QLatin1Char(',')))
                continue;
            if (reader.take(QLatin1Char('}')))
                break;
            // Reached by "{0:1 2}": the value token stops at the space, and the '2' is neither ','
            // nor '}'.
            fail(error, QStringLiteral("expected ',' or '}'"), reader.pos());
            return std::nullopt;
        }
    }
    // Only whitespace may follow the closing brace; "{}x" fails here.
    if (!reader.atEnd()) {
        fail(error, QStringLiteral("unexpected text after '}'"), reader.pos());
        return std::nullopt;
    }
    return set;
}

QList<int> carriedParameterIds(const ParameterSet &set, bool usbMode)
{
    QList<int> ids;
    // Serial and bridge keep every id from 0 to 255 in set order, without looking at the
    // catalogue.
    if (!usbMode) {
        for (const auto &[id, value] : set) {
            Q_UNUSED(value);
            if (id >= 0 && id < kFirstUsbId)
                ids.append(id);
        }
        return ids;
    }
    // One id per endpoint: a later id of the same endpoint takes the earlier one's place.
    QHash<QString, qsizetype> slotOfPath;
    QList<std::optional<int>> entries;
    for (const auto &[id, value] : set) {
        Q_UNUSED(value);
        const ParameterInfo *info = findParameter(id);
        // Skipped: ids outside the catalogue, ids without or with an empty endpoint path, and the
        // read-only endpoints.
        if (!info || !info->usbPath || !*info->usbPath || isReadOnlyEndpoint(info->usbPath))
            continue;
        const QString path = QString::fromLatin1(info->usbPath);
        if (const auto it = slotOfPath.constFind(path); it != slotOfPath.cend())
            entries[*it].reset();
        slotOfPath.insert(path, entries.size());
        entries.append(id);
    }
    for (const auto &slot : entries) {
        if (slot)
            ids.append(*slot);
    }
    return ids;
}

QList<int> readParameterIds(const ParameterSet &set, bool usbMode)
{
    QList<int> ids;
    for (const auto &[id, value] : set) {
        Q_UNUSED(value);
        // No catalogue lookup: over USB even an id without an endpoint is listed.
        if (usbMode || id < kFirstUsbId)
            ids.append(id);
    }
    return ids;
}

bool sameParameterValue(const Number &a, const Number &b)
{
    // Integers compare exactly, so 2147483647 and 2147483646 differ although both round to the
    // same float32.
    if (a.isInteger() && b.isInteger())
        return a.toInt() == b.toInt();
    const double x = a.toDouble();
    const double y = b.toDouble();
    // NaN matches only NaN here, where == would call two NaNs different.
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) && std::isnan(y);
    // Narrowing makes 0.1 and the motor's 0.100000001 equal; values beyond float32 range compare
    // as doubles.
    if (fitsFloat32(x) && fitsFloat32(y))
        return static_cast<float>(x) == static_cast<float>(y);
    return x == y;
}

std::optional<Number> fileValueForLink(int id, const Number &value, bool usbMode)
{
    const double v = value.toDouble();
    if (!usbMode && id < kFirstRealId) {
        if (value.isInteger()) {
            const std::int64_t n = value.toInt();
            // An integer such as 3000000000 does not fit int32 and is refused.
            if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
                return std::nullopt;
            return value;
        }
        // A real like 21.0 becomes integer 21; 12.5 fails the trunc test and is refused.
        if (!std::isfinite(v) || std::trunc(v) != v || v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return Number::integer(static_cast<std::int64_t>(v));
    }
    if (usbMode) {
        // Only integer endpoint types give a range; Float and None endpoints fall through to the
        // float32 check.
        if (const auto range = usbIntegerRange(usbValueType(id))) {
            // An integer endpoint takes whole numbers of its type only: -1 would reach a uint32
            // as 4294967295, 6.5 would be cut to 6.
            if (!std::isfinite(v) || std::trunc(v) != v || v < range->first || v > range->second)
                return std::nullopt;
            return Number::integer(static_cast<std::int64_t>(v));
        }
    }
    if (!fitsFloat32(v))
        return std::nullopt;
    // Serial real ids go out as reals, so a file's integer 5 becomes 5.0; a USB float endpoint
    // keeps the kind written in the file.
    if (!usbMode)
        return Number::real(v);
    return value;
}

ParameterComparison compareWithFile(const ParameterSet &motor, const ParameterSet &file, bool usbMode)
{
    ParameterComparison result;
    // Built from the motor's set, so a file id the motor lacks is never compared.
    const QList<int> carried = carriedParameterIds(motor, usbMode);
    for (int id : carried) {
        const Number *fileValue = file.get(id);
        if (!fileValue)
            continue;
        // The comparison uses the wire form, but a difference records the file value as written.
        const std::optional<Number> wire = fileValueForLink(id, *fileValue, usbMode);
        if (!wire) {
            result.problems.append(QStringLiteral("id %1 (%2): %3 does not fit the link's value type")
                                       .arg(id)
                                       .arg(parameterName(id), fileValue->toText()));
            continue;
        }
        // Present, since carried ids come from the motor's own set.
        const Number &motorValue = motor.at(id);
        if (!sameParameterValue(motorValue, *wire))
            result.differences.push_back({id, motorValue, *fileValue});
    }
    for (const auto &[id, value] : file) {
        Q_UNUSED(value);
        if (carried.contains(id))
            continue;
        const ParameterInfo *info = findParameter(id);
        const bool hasEndpoint = info && info->usbPath && *info->usbPath;
        // Lands here over USB: an id the motor has with an endpoint but not carried, that is one
        // whose endpoint a later id takes, or a read-only endpoint. Everything else, including ids
        // the motor lacks, is notCarried.
        if (usbMode && hasEndpoint && motor.contains(id))
            result.sharedEndpoint.append(id);
        else
            result.notCarried.append(id);
    }
    return result;
}

QString parameterName(int id)
{
    const ParameterInfo *info = findParameter(id);
    return info ? QString::fromLatin1(info->name) : QString();
}

} // namespace rv

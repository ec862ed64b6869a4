/*
 * Compares a parameter file against the motor's last read and turns that comparison into an apply
 * plan. compareOverCatalogue classifies each id by four checks in turn: whether the file has it,
 * whether the link carries it, whether its value converts for the link, and whether it matches.
 * planApply then sorts those rows into write, held-back and refusal lists, narrowed by an optional
 * list of chosen ids. parseParameterKeys and parameterIdOfKey turn user-typed keys into ids, and
 * parameterKey does the reverse.
 */
#include "motor/parameter_transfer.h"

#include "motor/parameter_catalogue.h"
#include "motor/parameter_snapshots.h"

#include <algorithm>
#include <array>

namespace rv {

namespace {

// Membership is a linear std::find, so the order here does not matter, and any id not listed is
// never per-motor.
constexpr std::array<int, 13> kPerMotorIds = {5, 18, 19, 20, 21, 27, 30, 37, 38, 128, 129, 283, 361};

} // namespace

bool isPerMotorParameter(int id)
{
    return std::find(kPerMotorIds.begin(), kPerMotorIds.end(), id) != kPerMotorIds.end();
}

// Walks the catalogue rather than kPerMotorIds, so the result follows catalogue order and omits
// any listed id the catalogue lacks.
QList<int> perMotorParameterIds()
{
    QList<int> ids;
    for (const ParameterInfo &info : parameterCatalogue()) {
        if (isPerMotorParameter(info.id))
            ids.append(info.id);
    }
    return ids;
}

QString sourceDifference(const SnapshotSource &file, const SnapshotSource &motor)
{
    // A source counts as unrecorded only when both strings are empty. With just one of them empty,
    // that empty string is compared like any other value.
    if (file.identification.isEmpty() && file.firmware.isEmpty())
        return QStringLiteral("no record of the motor it came from");
    QStringList parts;
    if (file.identification != motor.identification)
        parts << QStringLiteral("another motor: %1 (this one: %2)")
                     .arg(file.identification, motor.identification.isEmpty() ? QStringLiteral("not read")
                                                                              : motor.identification);
    if (file.firmware != motor.firmware)
        parts << QStringLiteral("firmware %1 (this one: %2)")
                     .arg(file.firmware, motor.firmware.isEmpty() ? QStringLiteral("not read") : motor.firmware);
    // Equal sources leave parts empty, so the result is "". When both differ, the two phrases are
    // joined with ", ".
    return parts.join(QStringLiteral(", "));
}

QString compareStateText(CompareState state)
{
    switch (state) {
    case CompareState::Same: return QStringLiteral("same");
    case CompareState::Differ: return QStringLiteral("differ");
    case CompareState::MissingInFile: return QStringLiteral("missing in file");
    case CompareState::NotOnThisLink: return QStringLiteral("not on this link");
    case CompareState::OutOfRange: return QStringLiteral("out of range");
    }
    return {};
}

std::vector<CompareRow> compareOverCatalogue(const ParameterSet &motorRead, const ParameterSet &file, bool usbMode)
{
    const QList<int> carried = carriedParameterIds(motorRead, usbMode);
    const QList<int> read = readParameterIds(motorRead, usbMode);
    std::vector<CompareRow> rows;
    // The checks run in a fixed order, and a row takes the first state that applies. An id absent
    // from the file is MissingInFile even when the link does not carry it. The motor column is
    // filled only for ids in the read list, whatever the state.
    const auto rowFor = [&](int id, std::optional<Number> defaultValue) {
        CompareRow row{id, parameterKey(id), std::nullopt, std::nullopt, defaultValue, CompareState::Same,
                       isPerMotorParameter(id)};
        if (read.contains(id))
            row.motor = motorRead.at(id);
        if (const Number *value = file.get(id))
            row.file = *value;
        if (!row.file)
            row.state = CompareState::MissingInFile;
        else if (!carried.contains(id))
            row.state = CompareState::NotOnThisLink;
        else if (const auto wire = fileValueForLink(id, *row.file, usbMode); !wire)
            row.state = CompareState::OutOfRange;
        else
            row.state = sameParameterValue(motorRead.at(id), *wire) ? CompareState::Same : CompareState::Differ;
        rows.push_back(row);
    };
    for (const ParameterInfo &info : parameterCatalogue())
        rowFor(info.id, info.defaultValue.toNumber());
    // File ids the catalogue knows were covered by the first loop, so this pass appends only
    // unknown ids, with no default, after all catalogue rows.
    for (const auto &[id, value] : file) {
        Q_UNUSED(value);
        if (!findParameter(id))
            rowFor(id, std::nullopt);
    }
    return rows;
}

QString parameterKey(int id)
{
    const ParameterInfo *info = findParameter(id);
    if (!info || QLatin1String(info->name) == QLatin1String(kNullDataId))
        return QString::number(id);
    return QString::fromLatin1(info->name);
}

std::optional<int> parameterIdOfKey(const QString &key)
{
    // A decimal key is accepted only if the catalogue has that id. Names match case-insensitively,
    // the first catalogue entry wins, and the kNullDataId name never matches.
    const QString k = key.trimmed();
    bool isNumber = false;
    const int id = k.toInt(&isNumber);
    if (isNumber)
        return findParameter(id) ? std::optional<int>(id) : std::nullopt;
    for (const ParameterInfo &info : parameterCatalogue()) {
        if (QLatin1String(info.name) != QLatin1String(kNullDataId)
            && k.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0)
            return info.id;
    }
    return std::nullopt;
}

std::optional<QList<int>> parseParameterKeys(const QString &list, QString *error)
{
    QList<int> ids;
    // Empty pieces are skipped, so "a,,b," reads as two keys. The first unknown key aborts the
    // whole list, and a repeated key keeps only its first position. `error` is written on either
    // failure, so callers must pass a non-null pointer.
    for (const QString &key : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto id = parameterIdOfKey(key);
        if (!id) {
            *error = QStringLiteral("no parameter is called '%1'").arg(key.trimmed());
            return std::nullopt;
        }
        if (!ids.contains(*id))
            ids.append(*id);
    }
    if (ids.isEmpty()) {
        *error = QStringLiteral("no parameter named");
        return std::nullopt;
    }
    return ids;
}

ApplyPlan planApply(const ParameterSet &motorRead, const ParameterSet &file, bool usbMode,
                    const std::optional<QList<int>> &only)
{
    ApplyPlan plan;
    for (const CompareRow &row : compareOverCatalogue(motorRead, file, usbMode)) {
        // With `only`, unnamed rows are skipped entirely, so their link or range problems go
        // unreported. Without it, every row is considered and chosen stays false.
        const bool chosen = only && only->contains(row.id);
        if (only && !chosen)
            continue;
        switch (row.state) {
        case CompareState::Same:
            break;
        // chosen can be true only when `only` is given, so a missing value is reported just for
        // ids the user named.
        case CompareState::MissingInFile:
            if (chosen)
                plan.notInFile.append(row.id);
            break;
        case CompareState::NotOnThisLink:
            plan.notOnThisLink.append(row.id);
            break;
        case CompareState::OutOfRange:
            // Even a per-motor value that would be held back: a value no motor can hold says the
            // file is not what it claims to be.
            plan.outOfRange.append(row.id);
            break;
        case CompareState::Differ:
            // For example, without `only` a differing id 20 lands in heldBack, while with only =
            // {20} it is written. The entry holds the file's stored value, not the link-converted
            // one.
            if (row.perMotor && !chosen)
                plan.heldBack.append(row.id);
            else
                plan.write.push_back({row.id, motorRead.at(row.id), *row.file});
            break;
        }
    }
    return plan;
}

} // namespace rv

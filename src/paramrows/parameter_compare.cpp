#include "paramrows/parameter_compare.h"

#include "motor/parameter_catalogue.h"
#include "paramrows/row_types.h"

#include <QHash>

#include <algorithm>

namespace rv::paramrows {

namespace {

struct ShownName
{
    QString name;
    QString unit;
};

// A unit names what the field shows; where the field shows a converted value (turns per second
// as RPM, counts as turns, bits of a packed word) the stored value has another unit, so none.
bool showsStoredValue(Format format)
{
    return format == Format::Plain || format == Format::Fixed || format == Format::IntegerPart;
}

// The names the parameters page gives the ids in this link mode: the row's label, and where a
// row shows several parameters, the field's own caption or hint after it.
QHash<int, ShownName> namesOnPage(bool usbMode, const UiContext &ui)
{
    QHash<int, ShownName> names;
    const LinkMode mode = usbMode ? LinkMode::Usb : LinkMode::Aspep;
    const QList<const TabSpec *> tabs{&motorParamsTab(mode), &driveTab(mode)};
    // "KP" is on three cards: a label used more than once is led by its card's title.
    QHash<QString, int> uses;
    for (const TabSpec *tab : tabs)
        for (const Row &row : tab->rows)
            if (!row.label.isEmpty())
                ++uses[row.label.show(ui)];
    for (const TabSpec *tab : tabs) {
        for (const Row &row : tab->rows) {
            QString label = row.label.isEmpty() ? QString() : row.label.show(ui);
            if (uses.value(label) > 1)
                for (const CardSpec &card : tab->cards)
                    if (card.card == row.card)
                        label = card.title.show(ui) + QStringLiteral(" · ") + label;
            int parameterFields = 0;
            for (const Field &f : row.fields)
                if (f.source == Source::Parameter && f.id >= 0)
                    ++parameterFields;
            for (const Field &f : row.fields) {
                if (f.source != Source::Parameter || f.id < 0)
                    continue;
                QString name = label;
                const UiText &own = !f.caption.isEmpty() ? f.caption : f.hint;
                if ((parameterFields > 1 || name.isEmpty()) && !own.isEmpty() && own.localised)
                    name = name.isEmpty() ? own.show(ui) : name + QStringLiteral(" · ") + own.show(ui);
                if (name.isEmpty())
                    continue;
                const QString unit = showsStoredValue(f.format) && !f.unit.isEmpty() ? f.unit.show(ui) : QString();
                if (!names.contains(f.id))
                    names.insert(f.id, {name, unit});
                // The field writes a second parameter with the same value (KP of torque and flux).
                if (f.alsoWrites >= 0 && !names.contains(f.alsoWrites))
                    names.insert(f.alsoWrites, {name + QStringLiteral(" · ") + QString::fromLatin1(findParameter(f.alsoWrites)->name), unit});
            }
        }
    }
    return names;
}

} // namespace

ParameterCompare::ParameterCompare(UiContext ui) : m_ui(ui)
{
}

void ParameterCompare::setMotor(const CompareMotor &motor)
{
    m_motor = motor;
    rebuild();
}

void ParameterCompare::setReference(const ParameterSet &reference)
{
    m_reference = reference;
    m_ticked.clear();
    rebuild();
}

void ParameterCompare::clearReference()
{
    m_reference.reset();
    m_ticked.clear();
    rebuild();
}

void ParameterCompare::rebuild()
{
    const bool usb = m_motor.usbMode;
    const QHash<int, ShownName> names = namesOnPage(usb, m_ui);
    const ParameterSet none;
    m_rows.clear();
    // The states are those of `params diff` and `params apply`: one rule for the window and the
    // command line.
    for (const CompareRow &compared : compareOverCatalogue(m_motor.read, m_reference ? *m_reference : none, usb)) {
        // A parameter this link does not read and the reference does not hold says nothing.
        if (!compared.motor && !compared.file)
            continue;
        CompareLine r;
        r.id = compared.id;
        r.key = compared.key;
        const auto shown = names.constFind(r.id);
        r.name = shown != names.cend() ? shown->name : r.key;
        r.unit = shown != names.cend() ? shown->unit : QString();
        r.motor = compared.motor;
        r.reference = compared.file;
        r.defaultValue = compared.defaultValue;
        r.defaultDiffers = r.motor && r.defaultValue && !sameParameterValue(*r.motor, *r.defaultValue);
        r.perMotor = compared.perMotor;
        r.state = compared.state;
        m_rows.append(r);
    }
    // A tick stays only where its row can still be written.
    m_ticked.removeIf([this](int id) {
        const CompareLine *r = row(id);
        return !r || !r->tickable();
    });
    for (CompareLine &r : m_rows)
        r.ticked = m_ticked.contains(r.id);
}

const CompareLine *ParameterCompare::row(int id) const
{
    for (const CompareLine &r : m_rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

QList<int> ParameterCompare::visibleIds() const
{
    QList<int> out;
    for (const CompareLine &r : m_rows) {
        if (m_onlyDifferences && r.state != CompareState::Differ && r.state != CompareState::OutOfRange)
            continue;
        if (!m_search.isEmpty() && !r.name.contains(m_search, Qt::CaseInsensitive)
            && !r.key.contains(m_search, Qt::CaseInsensitive) && QString::number(r.id) != m_search)
            continue;
        out.append(r.id);
    }
    return out;
}

bool ParameterCompare::setTicked(int id, bool ticked)
{
    const CompareLine *r = row(id);
    if (!r || (ticked && !r->tickable()))
        return false;
    if (ticked && !m_ticked.contains(id))
        m_ticked.append(id);
    if (!ticked)
        m_ticked.removeAll(id);
    for (CompareLine &each : m_rows)
        each.ticked = m_ticked.contains(each.id);
    return true;
}

QList<int> ParameterCompare::tickAllDiffering()
{
    QList<int> leftOut;
    for (int id : visibleIds()) {
        const CompareLine *r = row(id);
        if (r->tickable() && r->perMotor)
            leftOut.append(id);
        else if (r->tickable())
            setTicked(id, true);
    }
    return leftOut;
}

void ParameterCompare::clearTicks()
{
    m_ticked.clear();
    for (CompareLine &r : m_rows)
        r.ticked = false;
}

QList<int> ParameterCompare::tickedIds() const
{
    QList<int> out;
    for (const CompareLine &r : m_rows)
        if (r.ticked)
            out.append(r.id);
    return out;
}

std::vector<ParameterDifference> ParameterCompare::applyRequest() const
{
    const QList<int> ticked = tickedIds();
    if (!m_reference || ticked.isEmpty())
        return {};
    // Rows ticked one by one are what `params apply --only` names: the same plan.
    return planApply(m_motor.read, *m_reference, m_motor.usbMode, ticked).write;
}

void ParameterCompare::applied(const std::vector<ParameterDifference> &request, const ParameterSet &written)
{
    ParameterSet undo;
    for (const ParameterDifference &d : request)
        if (written.contains(d.id))
            undo.insert(d.id, d.motorValue);
    m_undo = undo;
}

std::vector<ParameterDifference> ParameterCompare::undoRequest() const
{
    std::vector<ParameterDifference> out;
    if (!m_undo)
        return out;
    for (const auto &[id, previous] : *m_undo) {
        const Number *now = m_motor.read.get(id);
        out.push_back({id, now ? *now : previous, previous});
    }
    return out;
}

QList<int> ParameterCompare::unsentEdits(const ParameterSet &pageSet) const
{
    const ParameterSet edits = unsyncedEdits(pageSet, m_motor.read);
    QList<int> out;
    for (const auto &[id, value] : edits) {
        Q_UNUSED(value);
        // Over serial/bridge the ids a write leaves out would not travel anyway.
        if (m_motor.usbMode || id < 256)
            out.append(id);
    }
    return out;
}

QString compareValueText(const std::optional<Number> &value)
{
    return value ? value->toText() : QString();
}

} // namespace rv::paramrows

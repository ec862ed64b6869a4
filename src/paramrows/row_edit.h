#pragma once

#include "common/number.h"
#include "motor/parameter_set.h"
#include "paramrows/row_types.h"

#include <QList>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <utility>

namespace rv {
class Preferences;
}

// What a field shows and what an edit of it stores, as pure functions of the parameter set (and
// the preferences for the ramp durations). The widgets only call these, so every format and parse
// rule of the pages is tested here without a window.
namespace rv::paramrows {

// ---- what a field shows ----

// The text of a text, read-only or display field. Empty when the value is missing or cannot be
// computed (a gear ratio of 0 under a value that divides by it).
QString fieldText(const Field &field, const ParameterSet &set, const Preferences *prefs = nullptr,
                  double positionRad = 0.0);

// The option a dropdown shows, or nothing when the value matches no option (the hint shows).
std::optional<int> shownOption(const Field &field, const ParameterSet &set);

// A switch is on exactly while its value equals 1 (1.0 included).
bool switchIsOn(const Field &field, const ParameterSet &set);

// A field with `enabledBy` is enabled only while that parameter equals 1.
bool fieldEnabled(const Field &field, const ParameterSet &set);

// A status field: whether the motor (or encoder) counts as calibrated.
bool isCalibrated(const Field &field, const ParameterSet &set);

// The stepper's integer.
std::int64_t stepperValue(const Field &field, const ParameterSet &set);

// ---- what an edit stores ----

// Why a field's text cannot be stored.
enum class Refusal {
    None,
    Empty,       // nothing typed
    NotANumber,  // letters, a decimal comma, two points, NaN, infinity
    NotWhole,    // a fraction where the wire carries an integer
    OutOfRange,  // beyond what the wire type (or the row) holds: see `low` and `high`
    NoGearRatio, // a speed converted through a gear ratio of 0
};

struct Edit
{
    enum class Kind {
        Nothing,    // the text does not parse (or the value cannot be stored): nothing changes
        Parameters, // write `values`
        Preference, // write `prefValue` under the field's key
        Warning,    // nothing changes; show `warning` and restore the field
    };
    Kind kind = Kind::Nothing;
    QList<std::pair<int, Number>> values;
    std::int64_t prefValue = 0;
    UiText warning;
    // For a text that stores nothing: why, and for OutOfRange the values the field takes.
    Refusal refusal = Refusal::None;
    double low = 0.0;
    double high = 0.0;
};

// What the whole text `text` of a text field stores, parsed by the field's rule. The page takes a
// text only as a whole, when editing finishes: a prefix of it ("300000000" on the way to
// "3000000000") is never stored.
Edit editFromText(const Field &field, QStringView text, const ParameterSet &set);
// Why `edit` stores nothing, as the field's tooltip says it ("Out of range: 0 ~ 255"); empty for an
// edit that stores something.
QString refusalText(const Edit &edit, const UiContext &ui);
// What choosing the option with `value` would store (choosing the option already shown stores it too).
Edit editFromOption(const Field &field, int value, const ParameterSet &set);
// What turning a switch on or off stores.
Edit editFromSwitch(const Field &field, bool on);
// What a new stepper value stores.
Edit editFromStepper(const Field &field, std::int64_t value);

struct EditOutcome
{
    bool stored = false;  // the set or the preferences changed
    bool refresh = false; // the page shows every field afresh (dropdowns, switches, a rejected segment count)
    std::optional<UiText> warning;
};

// Carries out `edit`. Only ids the set already holds are written: an absent id would be appended
// and shift the wire order of every later parameter.
EditOutcome applyEdit(const Field &field, const Edit &edit, ParameterSet &set, Preferences *prefs);

// ---- the field under the user's fingers ----

// Whether the text of a focused field still stands for what the set holds, so a refresh must leave
// it as typed ("0." stays "0." rather than becoming "0.00"). False once a read changed the value.
bool textHoldsValue(const Field &field, QStringView text, const ParameterSet &set,
                    const Preferences *prefs = nullptr);

// Whether the motor does not hold what the field shows yet: one of the parameters the field writes
// differs from the motor's last complete read `retrieved` (an id the read lacks counts as held).
// These are exactly the values SYNC sends.
bool fieldUnsynced(const Field &field, const ParameterSet &set, const ParameterSet &retrieved);

// The name a refusal uses for a field: its row's label, with the field's hint where the row holds
// more than one text field ("电压范围 (最小电压)") or has no label (the segments).
QString fieldName(const Row &row, const Field &field, const UiContext &ui);

// What a SYNC tap says when fields hold text that cannot be stored: it sends nothing and names them.
QString syncRefusalText(const QStringList &invalidFields, const UiContext &ui);

// The values a field's edits write, as the set holds them now (to notice a change underneath).
QList<std::optional<Number>> heldValues(const Field &field, const ParameterSet &set, const Preferences *prefs);

} // namespace rv::paramrows

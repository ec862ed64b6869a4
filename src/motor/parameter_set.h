#pragma once

#include "common/number.h"
#include "common/ordered_map.h"

#include <QList>
#include <QString>

#include <optional>

namespace rv {

class Preferences;

// The motor's parameter values by id, in set order (the catalogue's order, which is the order of
// every parameter request and reply and of the export).
using ParameterSet = OrderedMap<int, Number>;

// The 104 catalogue defaults in set order.
ParameterSet defaultParameters();

// The value under `id`, or the catalogue fallback when the set lacks it, or nothing.
std::optional<Number> parameterValue(const ParameterSet &set, int id);

// The preferences key of a parameter: ids below 128 by the integer name table, 128..255 by the
// real name table (id & 0x7F), 256 and above by oId2String (empty for an unknown id).
QString preferenceKey(int id);

struct PrefsLoadResult
{
    int loaded = 0;          // values taken from the store
    bool stopped = false;    // a stored text did not read as a number
    QString stoppedAtKey;    // its key, when stopped
};

// Overlays the stored values on `set`, in set order; absent keys keep the set's value. Ids below
// 128 read as integers; a stored real is accepted for them too (an integral one becomes an
// integer, another stays a real). Ids of 128 and above read as reals. The first text that is no
// number stops the loading (with a warning naming key and text); values before it stay.
PrefsLoadResult loadParametersFromPrefs(ParameterSet &set, const Preferences &prefs);

// Writes the set's values as text under their keys. In USB mode only ids of 256 and above are
// written (the others belong to the ASPEP motor and must not be replaced by USB readings).
void storeParametersToPrefs(const ParameterSet &set, Preferences &prefs, bool usbMode);

// The entries of `parameters`, in set order, whose value differs numerically from the one under
// the same id in `retrieved` (5 and 5.0 are equal; an id missing there counts as changed).
// In ASPEP mode ids of 256 and above are left out, with an info line naming them: the link carries
// only an id's low byte, so writing 256 would overwrite parameter 0.
ParameterSet changeSet(const ParameterSet &parameters, const ParameterSet &retrieved, bool usbMode);

// The edits in `parameters` not yet written to the motor: the entries that differ numerically
// from the last complete read `retrieved`. Ids the read lacks are left out (nothing was read).
ParameterSet unsyncedEdits(const ParameterSet &parameters, const ParameterSet &retrieved);

// After a re-read has put the motor's values into `parameters`: puts each edit of `edits` back
// where the motor still holds what the previous read `previousRead` said, so a re-read does not
// undo what the user typed; where the motor's value changed (a zero or a calibration that was
// just set, another tool's write) the motor's value stands. Returns the ids put back.
QList<int> restoreUnsyncedEdits(ParameterSet &parameters, const ParameterSet &edits, const ParameterSet &previousRead);

// "{0: 21, 1: 5, ..., 442: 0.5}": the export file's content, in set order, without a line end.
QString exportText(const ParameterSet &set);

} // namespace rv

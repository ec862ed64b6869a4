#pragma once

#include "motor/parameter_file.h"
#include "motor/parameter_set.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace rv {

struct SnapshotSource;

// Moving values from a file or snapshot onto a motor, possibly another one, of another model or
// firmware: compared by parameter id, only what the present link carries, nothing clamped, and
// the parameters that belong to one motor only when chosen one by one.

// Parameters that belong to one motor: the zero position and the last position (20, 21 and the
// USB encoder index offset 361), the second-encoder offset (30), calibration results (hall phase
// shift 5, encoder direction 27, phase order 37, the calibrated flag 38, phase resistance and
// inductance 128/129) and the CAN/RS485 node id (18, 283; and 19, which over USB lands on the same
// node-id endpoint). Copied from another motor they would leave this one with a wrong zero, a
// wrong calibration or a node id that collides on its bus.
bool isPerMotorParameter(int id);
// The same ids, in set order.
QList<int> perMotorParameterIds();

// "" when the source's identification and firmware equal the motor's; otherwise one English line
// saying what differs ("another motor: Model-B (this one: Model-A)", "firmware 1.2 (this one: 1.3)",
// "no record of the motor it came from").
QString sourceDifference(const SnapshotSource &file, const SnapshotSource &motor);

enum class CompareState {
    Same,          // the file's value, as the link would carry it, is what the motor holds
    Differ,
    MissingInFile, // the file has no entry for this id
    NotOnThisLink, // the file has one, but the present link does not carry this id
    OutOfRange,    // the file's value does not fit the link's wire type (never clamped)
};

// "same", "differ", "missing in file", "not on this link", "out of range".
QString compareStateText(CompareState state);

struct CompareRow
{
    int id;
    QString key;                 // catalogue name ("PolePairNum"), or "id N" outside the catalogue
    std::optional<Number> motor; // the motor's last read; nothing where the link does not read it
    std::optional<Number> file;
    std::optional<Number> defaultValue; // the program's table, for comparison only
    CompareState state;
    bool perMotor;
};

// One row per catalogue parameter in set order, then the file's ids outside the catalogue.
// `motorRead` is the motor's last complete read (never the edited set).
std::vector<CompareRow> compareOverCatalogue(const ParameterSet &motorRead, const ParameterSet &file, bool usbMode);

// The parameter id of a key: a catalogue name ("GearRatio", case-insensitive) or a decimal id.
std::optional<int> parameterIdOfKey(const QString &key);
// "KEY,KEY,…" to ids; on an unknown key nothing, and `error` names it.
std::optional<QList<int>> parseParameterKeys(const QString &list, QString *error);
// The key a user names a parameter by: its catalogue name, or the id where the name is not unique.
QString parameterKey(int id);

struct ApplyPlan
{
    std::vector<ParameterDifference> write; // differing values to write, in set order
    QList<int> heldBack;      // per-motor ids that differ but were not chosen one by one
    QList<int> notOnThisLink; // considered file ids the link does not carry
    QList<int> outOfRange;    // considered file values that do not fit the wire (per-motor ones too): refuse the apply
    QList<int> notInFile;     // chosen ids the file has no value for
};

// What an apply of `file` writes. Without `only`: every differing value except the per-motor
// ones. With `only`: exactly the differing values of the ids it names, per-motor ones included
// (naming one is choosing it one by one). Identification strings name a model, not a unit, so
// two motors of one model look alike: per-motor values are held back from every file, which is
// what keeps a fleet copy from carrying zero position and node id across.
ApplyPlan planApply(const ParameterSet &motorRead, const ParameterSet &file, bool usbMode,
                    const std::optional<QList<int>> &only);

} // namespace rv

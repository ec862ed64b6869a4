#pragma once

#include "motor/parameter_set.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace rv {

// Parameter files of a fleet: an export ("{0: 21, 1: 5, ...}", the map text the program writes as
// parameters.json) read back, compared with a motor and applied to it.

// Reads an export's map text. Ids are decimal integers, values numbers in the C locale; spaces
// and line breaks between tokens are allowed. Nothing else is: a duplicate id, a missing brace or
// a value that is no number gives nothing and `error` says where.
std::optional<ParameterSet> parseParameterExport(const QString &text, QString *error);

// The ids of `set` the present link can write, in set order. Serial/bridge: ids below 256 (a
// higher id would travel as its low byte and land on another parameter). USB: the ids that map
// to a writable endpoint, one per endpoint, the later in set order where two share one (that is
// the one whose value the driver ends up with when both are written); the bus voltage and the
// current-loop gains are only reported by the driver and are not carried.
QList<int> carriedParameterIds(const ParameterSet &set, bool usbMode);

// The ids of `set` a parameter read of the present link answers for, in set order. Serial/bridge:
// ids below 256 (a higher id is asked as its low byte, so its "value" is another parameter's).
// USB: every id (one without an endpoint answers 0, and says so).
QList<int> readParameterIds(const ParameterSet &set, bool usbMode);

// Equal as the motor holds them: integers exactly; otherwise as 32-bit floats, since reals
// travel as float32 (0.1 in a file is the 0.100000001 the motor reports).
bool sameParameterValue(const Number &a, const Number &b);

// The value to write for `id` from a file, in the form the link carries, or nothing when it does
// not fit the wire: serial/bridge ids below 128 are int32 integers (an integral real is taken as
// that integer), higher ids finite float32 reals; over USB by the endpoint's type: a whole number
// within an integer endpoint's range (taken as that integer), else a finite number within float32.
std::optional<Number> fileValueForLink(int id, const Number &value, bool usbMode);

struct ParameterDifference
{
    int id;
    Number motorValue;
    Number fileValue;
};

struct ParameterComparison
{
    std::vector<ParameterDifference> differences; // carried ids whose values differ, in set order
    QStringList problems;   // file entries that cannot be written ("id 0: 12.5 is not an int32")
    QList<int> notCarried;  // file ids the link does not carry or the motor does not have
    QList<int> sharedEndpoint; // USB: file ids whose endpoint a later id of the set writes
};

// Compares the motor's set with a file over the ids the link carries.
ParameterComparison compareWithFile(const ParameterSet &motor, const ParameterSet &file, bool usbMode);

// The display name of a parameter id ("PolePairNum"), or "" for an id outside the catalogue.
QString parameterName(int id);

} // namespace rv

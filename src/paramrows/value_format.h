#pragma once

#include "common/number.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// Text forms and parse rules of the parameters pages. Every one is a pure function that reads and
// prints in the C locale, whatever the user's locale says: "0,25" typed under a German locale is no
// number here, and 0.25 never prints as "0,25".
namespace rv::paramrows {

// ---- display formats ----

// The value's own text form: 24, 5.0, 1e-7 (integers without a point, reals with one). A real is
// shown as the single the motor holds (2.3, not the 2.299999952316284 a float32 widens to): every
// real a plain field shows travels as a float32.
QString plainText(const Number &value);
// Exactly `decimals` decimals ("6.00" for the integer 6); the empty text for NaN or infinity.
QString fixedText(double value, int decimals);
// The value truncated toward zero, as an integer (24.9 -> "24", -0.5 -> "0").
QString integerPartText(const Number &value);

// ---- parse rules ----
// Each takes the whole text of a field, blanks around it ignored, and gives nothing for text that
// is no number in that rule (empty, a lone sign, letters, two points) or that would not survive
// the wire: integers travel as int32, reals as float32.

// The largest magnitude a float32 carries; anything beyond arrives at the motor as infinity.
inline constexpr double kFloat32Max = 3.4028235e38;

// A decimal integer, optionally signed, within int32 ("5.0" and "1e3" are no integers).
std::optional<std::int64_t> parseInt32(QStringView text);
// A decimal number (integer or real text), finite and within the float32 range.
std::optional<double> parseReal(QStringView text);
// A decimal number with no fractional part ("7" or "7.00", not "6.5"), within int32: a value the
// page shows with decimals but the wire carries as an integer.
std::optional<std::int64_t> parseWholeInt32(QStringView text);
// A decimal number as parseReal, truncated toward zero; nothing when the result leaves int32.
std::optional<std::int64_t> parseRealTruncated(QStringView text);
// A decimal integer from 0 to `max` (ramp durations: two or four bytes on the wire).
std::optional<std::int64_t> parseUnsigned(QStringView text, std::int64_t max);

// ---- conversions through the gear ratio G ----
// A USB driver keeps speeds in turns per second of the motor shaft; the pages show RPM of the
// output shaft. With G = 0 (or a value that is no number) neither direction exists: the field
// shows nothing and stores nothing.

// turns/s -> output RPM: v × 60 ÷ G.
std::optional<double> turnsToOutputRpm(double turnsPerSecond, double gear);
// output RPM -> turns/s: R × G ÷ 60; nothing when the result leaves the float32 range.
std::optional<double> outputRpmToTurns(double rpm, double gear);
// A USB zero position in motor turns -> output radians: turns × 2π ÷ G.
std::optional<double> zeroTurnsToRad(double turns, double gear);
// A serial/bridge zero position in encoder counts (65536 a turn) -> radians; no gear involved.
double zeroCountsToRad(std::int64_t counts);

// ---- comparisons ----

// The same number, whatever the kinds: a preference load makes 1 the real 1.0, and a switch that
// is on for 1 must be on for 1.0 too.
bool numericallyEqual(const Number &a, const Number &b);
bool numericallyEquals(const Number &a, double b);

// ---- the bridge address ----

// A dotted-quad IPv4 address a datagram can be sent to as the one peer: not 0.0.0.0, not the
// broadcast address 255.255.255.255, not multicast (224.0.0.0/4), not the reserved 240.0.0.0/4.
bool isUnicastIpv4(QStringView text);

} // namespace rv::paramrows

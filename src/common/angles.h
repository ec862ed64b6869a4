#pragma once

namespace rv {

// Angles. Positions travel in radians (the motor's unit) and are shown in degrees; every
// conversion goes through here so that the edge cases are handled once.

double radiansToDegrees(double radians);
double degreesToRadians(double degrees);

// The resolution the dials print positions at ("123.4°").
inline constexpr double kDialDegreesStep = 0.1;

// An angle in degrees as a dial shows it: in [0, 360), where anything that would print as 360.0
// (a full-turn arc for what is really 0) is 0, and a value that is not finite is 0.
double dialDegrees(double degrees);
// The same for an angle in radians. Any finite angle gives a finite result, however large.
double dialDegreesFromRadians(double radians);

} // namespace rv

#include "common/angles.h"

#include <cmath>
#include <numbers>

namespace rv {

namespace {

// `value` brought into [0, turn] (turn itself only by rounding); 0 when not finite.
double wrapped(double value, double turn)
{
    if (!std::isfinite(value))
        return 0.0;
    double r = std::fmod(value, turn); // exact, in (-turn, turn)
    if (r < 0)
        r += turn; // a tiny negative remainder rounds to a whole turn here
    return r + 0.0; // no -0.0, which would print as "-0.0"
}

} // namespace

double radiansToDegrees(double radians)
{
    return radians * (180.0 / std::numbers::pi);
}

double degreesToRadians(double degrees)
{
    return degrees * (std::numbers::pi / 180.0);
}

double dialDegrees(double degrees)
{
    const double d = wrapped(degrees, 360.0);
    return d >= 360.0 - kDialDegreesStep / 2 ? 0.0 : d;
}

double dialDegreesFromRadians(double radians)
{
    // Wrapped in radians first: a huge angle scaled to degrees could overflow to infinity.
    return dialDegrees(radiansToDegrees(wrapped(radians, 2 * std::numbers::pi)));
}

} // namespace rv

#pragma once

#include "common/number.h"

#include <span>

namespace rv::sim {

// One factory default of the board's configuration store.
struct ParameterDefault
{
    int id;
    rv::Number value;
};

// The board's factory configuration: the motor's integer values (ids 0-38) and real values
// (ids 128-133). The single place to replace when the full catalogue arrives.
std::span<const ParameterDefault> parameterDefaults();

} // namespace rv::sim

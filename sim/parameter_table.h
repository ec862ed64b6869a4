#pragma once

#include "common/number.h"

#include <span>

namespace rv::sim {

// One factory default of the configuration catalogue.
struct ParameterDefault
{
    int id;
    rv::Number value;
};

// The whole catalogue the host reads, all 104 entries in its order: the board's integer values
// (ids 0-38 but 31, travelling as int32), its real values (128-133) and the values of drivers
// reached over USB (256-442); every id from 128 up travels as float32.
//
// Over this link a configuration id is one byte, so 256-442 arrive as 0-186 and most collide
// with the board's own ids (291 is 35, SpeedUnit; 387 is 131, TorqueConstant). The board only
// knows its own ids: a colliding byte reads and writes the board's own value, and a byte no own
// id uses is an unknown slot that reads 0 until written. A board that only knows its own ids
// can do nothing else, and the host never shows those ids over this link.
std::span<const ParameterDefault> parameterDefaults();

// Whether `id` is one of the board's own configuration ids.
bool isBoardParameter(int id);

} // namespace rv::sim

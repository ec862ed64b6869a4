#pragma once

#include "common/number.h"

#include <QString>

namespace rv {

// Motor state codes of the state register (72) that the model acts on; the status indicator
// names every code 0..18 (stateName).
namespace motor_state {
inline constexpr int Idle = 0;
inline constexpr int Calibrating = 2;
inline constexpr int Running = 6;
inline constexpr int Stopping = 7;
inline constexpr int Fault = 10;
} // namespace motor_state

// The state's name as a localisation key ("空闲", "运行", ...; "未知" for codes outside 0..18 and
// non-integral values). The caller passes it through DwLocalizations::toLocal.
QString stateName(const Number &code);

// A USB driver's axis state as the model's code: idle (1) 0, motor and encoder-offset
// calibration (4, 7) 2, closed loop (8) 6; every other value unchanged.
Number modelStateFromUsb(const Number &axisState);

// The text of one fault bit as a localisation key; the caller localises it.
// USB mode: word 0 reads the system error bits (3224), word 1 the axis fault bits (24); a value
// that is not exactly one known bit, or another word, gives the empty text.
// ASPEP mode (word ignored): a value that is not exactly one known bit, or not an integer, gives
// "未知错误".
QString fault2String(const Number &value, int word, bool usbMode);

} // namespace rv

#pragma once

#include "common/localizations.h"

class QWidget;

namespace rv {

// The gallery's row of gauges for one motor situation: the three large gauges and their small
// forms, at `load` (0..1) of the simulator's ranges.
QWidget *galleryGaugeRow(const UiContext &ui, bool running, double load);

} // namespace rv

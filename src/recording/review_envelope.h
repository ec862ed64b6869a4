#pragma once

#include "recording/recording_loader.h"

#include <QtGlobal>

#include <vector>

namespace rv {

// What a review chart draws of one series over [from, to) on a plot `width` pixels wide, as
// points to join with lines (x: sample position, y: value; NaN in y breaks the line).
//
// When the range holds more samples than the plot has pixels, each pixel column gives two
// points, its lowest and highest value, from the pyramid: the lines then cover exactly what
// drawing every sample would, at a cost that grows with the width, not the range. Otherwise the
// samples themselves are given. A series present only in some rows (the 32-bit signals) is drawn
// through its own samples; a longer stretch without a value than its usual spacing breaks the line.
struct EnvelopePoints
{
    std::vector<double> x;
    std::vector<double> y;
    bool decimated = false; // min/max per column rather than the samples
};

EnvelopePoints envelope(const LoadedRecording &loaded, int series, double from, double to, int width);

} // namespace rv

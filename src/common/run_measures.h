#pragma once

#include <vector>

namespace rv {

// Figures the load probes report (the window's --probe and the instrument benchmarks).

// CPU time this process has used so far, in seconds, all threads together.
double processCpuSeconds();

// The nearest-rank percentile p (0..1] of `values`; 0 for none.
double percentile(std::vector<double> values, double p);

} // namespace rv

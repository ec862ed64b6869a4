/*
 * Load-probe figures: process CPU time from the per-process clock (std::clock elsewhere), and a
 * nearest-rank percentile.
 */
#include "common/run_measures.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace rv {

double processCpuSeconds()
{
#ifdef Q_OS_UNIX
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
#else
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#endif
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // The rank is ceil(p·n), at least 1 and clamped to n. For {5,1,3,2} and p 0.5, the sorted list
    // is {1,2,3,5}, the rank is 2 and the result is 2.
    const double rank = std::ceil(p * static_cast<double>(values.size()));
    const auto index = static_cast<std::size_t>(std::max(rank, 1.0)) - 1;
    return values[std::min(index, values.size() - 1)];
}

} // namespace rv

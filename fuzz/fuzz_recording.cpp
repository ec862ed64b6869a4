// Arbitrary bytes as a data-log file: the reader must never crash, and what it reads must hold
// together.
//
// After every read: each series has one value per row; a gap appears only in the 32-bit columns at
// the end of the header, all of them at once; the malformed lines kept are in order; and the rows
// written back out read again as the same samples.
#include "fuzz_check.h"
#include "recording/recording.h"
#include "recording/recording_export.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using rv::fuzz::check;

bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const rv::Recording r = rv::parseRecording(bytes);
    check(r.ok() || !r.problem.isEmpty(), "a refused file says why");
    for (const rv::RecordingSeries &s : r.series)
        check(static_cast<qint64>(s.values.size()) == r.rows, "one value per row");
    for (qsizetype i = 1; i < r.malformedLines.size(); ++i)
        check(r.malformedLines[i - 1] < r.malformedLines[i], "malformed lines in order");
    if (!r.ok())
        return 0;

    const int width = static_cast<int>(r.fileSignals.size());
    for (qint64 row = 0; row < r.rows; ++row) {
        const auto gap = [&](int column) { return std::isnan(r.series[std::size_t(column)].values[std::size_t(row)]); };
        for (int c = 0; c < width; ++c)
            check(gap(c) == (c >= r.shortWidth && gap(width - 1)), "gaps only in the trailing 32-bit columns");
    }

    const rv::Recording again = rv::parseRecording(rv::recordingRangeCsv(r, 0, r.rows));
    check(again.ok() && again.rows == r.rows && again.malformed == 0, "an export reads back whole");
    check(again.series.size() == r.series.size(), "the same series");
    for (std::size_t s = 0; s < r.series.size(); ++s) {
        for (qint64 row = 0; row < r.rows; ++row)
            check(same(r.series[s].values[std::size_t(row)], again.series[s].values[std::size_t(row)]), "the same samples");
    }
    return 0;
}

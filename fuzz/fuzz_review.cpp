// Arbitrary bytes as a recording's series and a technician's zooms, pans and keys on the review
// charts: the visible range never leaves the recording nor gets narrower than the minimum span,
// and what a chart draws of it stays on its samples (AddressSanitizer catches a read outside).
#include "fuzz_check.h"
#include "recording/recording_loader.h"
#include "recording/review_envelope.h"
#include "recording/review_viewport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

using rv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    // Up to a few thousand rows; a value in every `every`-th row as the 32-bit signals come, byte
    // 0xFF a gap.
    const qint64 rows = (data[0] | (data[1] << 8)) % 5000;
    const qint64 every = 1 + data[2] % 20;
    rv::LoadedRecording loaded;
    loaded.recording.rows = rows;
    loaded.recording.series.push_back({QStringLiteral("S"), false, {}});
    std::vector<double> &v = loaded.recording.series[0].values;
    for (qint64 i = 0; i < rows; ++i) {
        const std::uint8_t b = data[std::size_t(i) % size];
        v.push_back(i % every == every - 1 && b != 0xFF ? double(b) - 128.0 : std::numeric_limits<double>::quiet_NaN());
    }
    loaded.pyramids.emplace_back(std::span<const double>(v));

    rv::ReviewViewport view(rows);
    for (std::size_t at = 3; at + 10 <= size; at += 10) {
        double x = 0;
        std::memcpy(&x, data + at + 2, sizeof x);
        switch (data[at] % 7) {
        case 0: view.setRange(x, x + double(data[at + 1]) * 37.0); break;
        case 1: view.zoomAt(x, double(data[at + 1]) / 64.0); break;
        case 2: view.panBy(x); break;
        case 3: view.toStart(); break;
        case 4: view.toEnd(); break;
        case 5: view.showAll(); break;
        default: view.zoomAt(view.sampleAt(double(data[at + 1]), 256), x); break;
        }
        check(view.from() >= 0 && view.from() <= view.to() && view.to() <= double(rows), "inside the recording");
        check(view.span() >= std::min(rv::ReviewViewport::kMinSpan, double(rows)) - 1e-6, "at least the minimum span");

        const int width = 1 + data[at + 1] * 8;
        const rv::EnvelopePoints e = rv::envelope(loaded, 0, view.from(), view.to(), width);
        check(e.x.size() == e.y.size(), "one y per x");
        check(e.x.size() <= std::size_t(3 * width) + std::size_t(rows) + 2, "bounded by the width or the samples");
        for (std::size_t i = 0; i < e.x.size(); ++i) {
            if (std::isnan(e.y[i]))
                continue;
            check(e.x[i] >= 0 && e.x[i] <= double(rows), "drawn over the recording");
            if (!e.decimated)
                check(e.y[i] == v[std::size_t(e.x[i])], "zoomed in: the samples themselves");
        }
    }
    return 0;
}

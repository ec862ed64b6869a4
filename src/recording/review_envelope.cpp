#include "recording/review_envelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// How many rows apart a series' values usually are: 1 for a signal in every row, 16 for one that
// comes in every sixteenth. Read from the start of the file, the same for every frame.
qint64 usualSpacing(const std::vector<double> &v)
{
    constexpr std::size_t kLook = 4096;
    constexpr std::size_t kDistances = 64;
    std::vector<qint64> distances;
    qint64 last = -1;
    for (std::size_t i = 0; i < std::min(v.size(), kLook) && distances.size() < kDistances; ++i) {
        if (std::isnan(v[i]))
            continue;
        if (last >= 0)
            distances.push_back(qint64(i) - last);
        last = qint64(i);
    }
    if (distances.empty())
        return 1;
    std::sort(distances.begin(), distances.end());
    qint64 best = distances.front();
    std::size_t bestRun = 0;
    for (std::size_t i = 0; i < distances.size();) {
        std::size_t j = i;
        while (j < distances.size() && distances[j] == distances[i])
            ++j;
        if (j - i > bestRun) {
            bestRun = j - i;
            best = distances[i];
        }
        i = j;
    }
    return best;
}

struct Builder
{
    EnvelopePoints out;

    void point(double x, double y)
    {
        out.x.push_back(x);
        out.y.push_back(y);
    }
    // A break just before a point at `x`, half-way from the last one so the points stay sorted.
    void breakBefore(double x)
    {
        if (!out.y.empty() && !std::isnan(out.y.back()))
            point((out.x.back() + x) / 2, kNaN);
    }
};

// The samples themselves, one before the range and one after so the line runs to both edges.
EnvelopePoints rawPoints(const std::vector<double> &v, qint64 spacing, qint64 first, qint64 end)
{
    const qint64 n = qint64(v.size());
    qint64 lo = first;
    for (qint64 i = first - 1; i >= std::max<qint64>(0, first - spacing); --i) {
        if (!std::isnan(v[std::size_t(i)])) {
            lo = i;
            break;
        }
    }
    qint64 hi = end; // one past the last sample given
    for (qint64 i = end; i < std::min(n, end + spacing); ++i) {
        if (!std::isnan(v[std::size_t(i)])) {
            hi = i + 1;
            break;
        }
    }
    Builder b;
    b.out.x.reserve(std::size_t(hi - lo + 2));
    b.out.y.reserve(std::size_t(hi - lo + 2));
    qint64 previous = -1;
    for (qint64 i = lo; i < hi; ++i) {
        const double y = v[std::size_t(i)];
        if (std::isnan(y))
            continue;
        if (previous >= 0 && i - previous > spacing)
            b.breakBefore(double(i));
        b.point(double(i), y);
        previous = i;
    }
    return std::move(b.out);
}

// Two points per pixel column, its lowest and highest value, from the pyramid. Column c holds
// the samples s with floor((s - from) * width / (to - from)) == c: the pixel the view puts them in.
EnvelopePoints columnPoints(const std::vector<double> &v, const MinMaxPyramid &pyramid, qint64 spacing, double from,
                            double to, qint64 first, qint64 end, int width)
{
    const double span = to - from;
    const auto columnOf = [&](qint64 s) { return std::floor((double(s) - from) * double(width) / span); };
    // The first sample of column c, found from a guess and settled by columnOf itself, so the
    // columns agree with it to the last bit of rounding.
    const auto startOf = [&](int c) {
        if (c >= width)
            return end;
        qint64 s = std::clamp<qint64>(qint64(std::ceil(from + double(c) * span / double(width))), first, end);
        while (s > first && columnOf(s - 1) >= c)
            --s;
        while (s < end && columnOf(s) < c)
            ++s;
        return s;
    };
    const auto firstValue = [&](qint64 from_, qint64 limit) {
        for (qint64 i = from_; i < limit; ++i)
            if (!std::isnan(v[std::size_t(i)]))
                return i;
        return qint64(-1);
    };
    const auto lastValue = [&](qint64 before, qint64 limit) {
        for (qint64 i = before - 1; i >= limit; --i)
            if (!std::isnan(v[std::size_t(i)]))
                return i;
        return qint64(-1);
    };

    Builder b;
    b.out.decimated = true;
    b.out.x.reserve(std::size_t(width) * 2 + 8);
    b.out.y.reserve(std::size_t(width) * 2 + 8);
    // The value just before the range, within the usual spacing, so the line runs to the left edge
    // as drawing every sample would have it.
    qint64 lastColumnEnd = -1; // one past the last stretch that held a value
    if (const qint64 before = lastValue(first, std::max<qint64>(0, first - spacing)); before >= 0) {
        b.point(double(before), v[std::size_t(before)]);
        lastColumnEnd = before + 1;
    }
    // Whether the line breaks between the values before `lastColumnEnd` and those from `start`
    // (up to `limit`): only when the two nearest are further apart than the series' usual spacing.
    const auto brokenBetween = [&](qint64 start, qint64 limit) {
        if (start - lastColumnEnd >= spacing)
            return true;
        const qint64 before = lastValue(lastColumnEnd, std::max<qint64>(0, lastColumnEnd - spacing));
        const qint64 after = firstValue(start, std::min(limit, start + spacing));
        return before < 0 || after < 0 || after - before > spacing;
    };
    qint64 start = startOf(0);
    for (int c = 0; c < width; ++c) {
        const qint64 next = startOf(c + 1);
        const MinMax m = pyramid.range(start, next);
        if (!m.empty()) {
            const double x = from + (double(c) + 0.5) * span / double(width);
            if (lastColumnEnd >= 0 && start > lastColumnEnd && brokenBetween(start, next))
                b.breakBefore(x);
            // Joined from the side the line arrives from, so a flat stretch stays one flat line.
            const double previous = b.out.y.empty() ? kNaN : b.out.y.back();
            if (!std::isnan(previous) && std::abs(previous - m.max) < std::abs(previous - m.min)) {
                b.point(x, m.max);
                b.point(x, m.min);
            } else {
                b.point(x, m.min);
                b.point(x, m.max);
            }
            lastColumnEnd = next;
        }
        start = next;
    }
    // And the value just after it, for the right edge.
    const qint64 n = qint64(v.size());
    if (const qint64 after = firstValue(end, std::min(n, end + spacing)); after >= 0) {
        if (lastColumnEnd >= 0 && brokenBetween(end, after + 1))
            b.breakBefore(double(after));
        b.point(double(after), v[std::size_t(after)]);
    }
    return std::move(b.out);
}

} // namespace

EnvelopePoints envelope(const LoadedRecording &loaded, int series, double from, double to, int width)
{
    const Recording &r = loaded.recording;
    if (series < 0 || series >= int(r.series.size()) || series >= int(loaded.pyramids.size()) || width <= 0)
        return {};
    const std::vector<double> &v = r.series[std::size_t(series)].values;
    const qint64 n = qint64(v.size());
    if (!std::isfinite(from) || !std::isfinite(to))
        return {};
    if (from > to)
        std::swap(from, to);
    from = std::clamp(from, 0.0, double(n));
    to = std::clamp(to, 0.0, double(n));
    if (!(to > from))
        return {};
    const qint64 first = std::min(n, qint64(std::ceil(from)));
    const qint64 end = std::min(n, qint64(std::ceil(to)));
    const qint64 spacing = usualSpacing(v);
    if (end - first > width)
        return columnPoints(v, loaded.pyramids[std::size_t(series)], spacing, from, to, first, end, width);
    return rawPoints(v, spacing, first, end);
}

} // namespace rv

#include "recording/minmax_pyramid.h"

#include <algorithm>
#include <limits>

namespace rv {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// While combining, "no value yet" is +inf/-inf, so gaps (NaN) and empty buckets fall out of the
// comparisons by themselves; only the final answer turns that into NaN.
constexpr MinMax kNone{kInf, -kInf};

inline void take(MinMax &acc, const MinMax &m)
{
    if (m.min < acc.min)
        acc.min = m.min;
    if (m.max > acc.max)
        acc.max = m.max;
}

inline MinMax finished(MinMax m)
{
    return m.min <= m.max ? m : MinMax{kNaN, kNaN};
}

} // namespace

MinMaxPyramid::MinMaxPyramid(std::span<const double> values)
    : m_values(values)
{
    const qint64 n = size();
    std::vector<MinMax> level(static_cast<std::size_t>((n + kBaseBucket - 1) / kBaseBucket));
    for (std::size_t b = 0; b < level.size(); ++b) {
        MinMax acc = kNone;
        const qint64 end = std::min<qint64>(n, qint64(b + 1) * kBaseBucket);
        for (qint64 i = qint64(b) * kBaseBucket; i < end; ++i) {
            const double v = m_values[static_cast<std::size_t>(i)];
            if (v < acc.min)
                acc.min = v;
            if (v > acc.max)
                acc.max = v;
        }
        level[b] = acc;
    }
    if (level.empty())
        return;
    m_levels.push_back(std::move(level));
    while (m_levels.back().size() > 1) {
        const std::vector<MinMax> &fine = m_levels.back();
        std::vector<MinMax> coarse((fine.size() + 1) / 2);
        for (std::size_t b = 0; b < coarse.size(); ++b) {
            MinMax acc = fine[2 * b];
            if (2 * b + 1 < fine.size())
                take(acc, fine[2 * b + 1]);
            coarse[b] = acc;
        }
        m_levels.push_back(std::move(coarse));
    }
}

std::size_t MinMaxPyramid::bytes() const
{
    std::size_t total = 0;
    for (const auto &level : m_levels)
        total += level.capacity() * sizeof(MinMax);
    return total;
}

MinMax MinMaxPyramid::raw(qint64 from, qint64 to) const
{
    MinMax acc = kNone;
    for (qint64 i = from; i < to; ++i) {
        const double v = m_values[static_cast<std::size_t>(i)];
        if (v < acc.min)
            acc.min = v;
        if (v > acc.max)
            acc.max = v;
    }
    return acc;
}

MinMax MinMaxPyramid::range(qint64 from, qint64 to) const
{
    from = std::clamp<qint64>(from, 0, size());
    to = std::clamp<qint64>(to, from, size());
    qint64 first = (from + kBaseBucket - 1) / kBaseBucket; // first whole bucket
    const qint64 last = to / kBaseBucket;                  // one past the last whole bucket
    if (first >= last)
        return finished(raw(from, to));

    const qint64 whole = first;
    MinMax acc = kNone;
    // The largest aligned block that fits, again and again: at most two per level.
    const int top = levels() - 1;
    while (first < last) {
        int k = 0;
        while (k < top && (first & ((qint64(1) << (k + 1)) - 1)) == 0 && first + (qint64(1) << (k + 1)) <= last)
            ++k;
        take(acc, m_levels[static_cast<std::size_t>(k)][static_cast<std::size_t>(first >> k)]);
        first += qint64(1) << k;
    }
    // The ends, parts of a bucket each. Reading their samples is most of the cost of a wide
    // range (each end is somewhere else in memory), and mostly needless: a part cannot hold a
    // value beyond its bucket's, so when the whole buckets already reach that far it changes
    // nothing.
    edge(acc, from, whole * kBaseBucket, whole - 1);
    edge(acc, last * kBaseBucket, to, last);
    return finished(acc);
}

void MinMaxPyramid::edge(MinMax &acc, qint64 from, qint64 to, qint64 bucket) const
{
    if (from >= to)
        return;
    const MinMax &all = m_levels.front()[static_cast<std::size_t>(bucket)];
    if (all.min >= acc.min && all.max <= acc.max)
        return;
    take(acc, raw(from, to));
}

qint64 MinMaxPyramid::columnStart(qint64 from, qint64 to, int width, int column)
{
    // 128-bit free: ranges stay far below 2^40 samples and widths below 2^20 pixels.
    return from + (to - from) * column / width;
}

std::vector<MinMax> MinMaxPyramid::columns(qint64 from, qint64 to, int width) const
{
    std::vector<MinMax> out;
    if (width <= 0)
        return out;
    out.reserve(static_cast<std::size_t>(width));
    for (int c = 0; c < width; ++c)
        out.push_back(range(columnStart(from, to, width, c), columnStart(from, to, width, c + 1)));
    return out;
}

} // namespace rv

#pragma once

#include <QtGlobal>

#include <span>
#include <vector>

namespace rv {

// Lowest and highest value of a stretch of samples; both NaN when the stretch holds no value
// (no sample at all, or only gaps).
struct MinMax
{
    double min;
    double max;
    bool empty() const { return !(min <= max); }
};

// Min/max of every bucket of a series at levels of halving detail, built once, so that drawing
// any range over any width costs about the width, not the range: a chart draws one vertical
// stroke per pixel column from its min to its max and looks exactly like drawing every sample.
//
// The pyramid reads the series it was built from at the edges of a range: the values must stay
// alive and unchanged, at the same address, as long as the pyramid is used.
class MinMaxPyramid
{
public:
    // Samples per bucket at the finest level: a coarser start keeps the pyramid small (about
    // 1/16 of the series) while an edge costs at most this many raw samples.
    static constexpr qint64 kBaseBucket = 64;

    MinMaxPyramid() = default;
    explicit MinMaxPyramid(std::span<const double> values);

    qint64 size() const { return static_cast<qint64>(m_values.size()); }
    int levels() const { return static_cast<int>(m_levels.size()); }
    std::size_t bytes() const;

    // Samples [from, to) (clamped to the series), gaps left out.
    MinMax range(qint64 from, qint64 to) const;
    // One entry per pixel column for samples [from, to) over `width` columns: column c covers
    // [columnStart(c), columnStart(c + 1)). When the range is narrower than the width some
    // columns cover no sample and are empty.
    std::vector<MinMax> columns(qint64 from, qint64 to, int width) const;
    static qint64 columnStart(qint64 from, qint64 to, int width, int column);

private:
    MinMax raw(qint64 from, qint64 to) const;
    // Adds samples [from, to), a part of base bucket `bucket`, to `acc` unless they cannot matter.
    void edge(MinMax &acc, qint64 from, qint64 to, qint64 bucket) const;

    std::span<const double> m_values;
    std::vector<std::vector<MinMax>> m_levels; // level k: buckets of kBaseBucket << k samples
};

} // namespace rv

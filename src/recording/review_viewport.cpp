#include "recording/review_viewport.h"

#include <algorithm>
#include <cmath>

namespace rv {

ReviewViewport::ReviewViewport(qint64 rows)
{
    reset(rows);
}

void ReviewViewport::reset(qint64 rows)
{
    m_rows = std::max<qint64>(0, rows);
    m_from = 0;
    m_to = double(m_rows);
}

bool ReviewViewport::showsAll() const
{
    return m_from <= 0 && m_to >= double(m_rows);
}

void ReviewViewport::setRange(double from, double to)
{
    if (!std::isfinite(from) || !std::isfinite(to))
        return;
    if (from > to)
        std::swap(from, to);
    const double all = double(m_rows);
    // A recording shorter than the minimum span is shown whole.
    const double minSpan = std::min(kMinSpan, all);
    double span = std::clamp(to - from, minSpan, all);
    if (span > to - from)
        from -= (span - (to - from)) / 2; // widened around its middle
    from = std::clamp(from, 0.0, all - span);
    m_from = from;
    m_to = std::min(all, from + span);
}

void ReviewViewport::zoomAt(double anchor, double factor)
{
    if (!std::isfinite(anchor) || !std::isfinite(factor) || factor <= 0 || span() <= 0)
        return;
    const double all = double(m_rows);
    const double share = std::clamp((anchor - m_from) / span(), 0.0, 1.0);
    const double newSpan = std::clamp(span() / factor, std::min(kMinSpan, all), all);
    const double from = anchor - share * newSpan;
    setRange(from, from + newSpan);
}

void ReviewViewport::panBy(double samples)
{
    if (!std::isfinite(samples))
        return;
    setRange(m_from + samples, m_to + samples);
}

void ReviewViewport::showAll()
{
    reset(m_rows);
}

void ReviewViewport::toStart()
{
    setRange(0, span());
}

void ReviewViewport::toEnd()
{
    setRange(double(m_rows) - span(), double(m_rows));
}

double ReviewViewport::sampleAt(double x, int width) const
{
    if (width <= 0)
        return m_from;
    return m_from + x / double(width) * span();
}

double ReviewViewport::pixelOf(double sample, int width) const
{
    if (width <= 0 || span() <= 0)
        return 0;
    return (sample - m_from) / span() * double(width);
}

ReviewTimeAxis::ReviewTimeAxis(std::optional<double> samplesPerSecond)
{
    if (samplesPerSecond && std::isfinite(*samplesPerSecond) && *samplesPerSecond > 0)
        m_rate = samplesPerSecond;
}

double ReviewTimeAxis::secondsOf(double sample) const
{
    return m_rate ? sample / *m_rate : std::nan("");
}

double ReviewTimeAxis::sampleOf(double seconds) const
{
    return m_rate ? seconds * *m_rate : std::nan("");
}

namespace {

// Decimals enough to tell apart labels `step` apart.
int decimalsFor(double step)
{
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    return std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

QString fixed(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Rounding a tiny negative value leaves "-0.00", which reads as a fault on an axis.
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).remove(QLatin1Char('0')).remove(QLatin1Char('.')).isEmpty())
        text.remove(0, 1);
    return text;
}

} // namespace

QString ReviewTimeAxis::label(double sample, double span) const
{
    if (!m_rate)
        return fixed(sample, decimalsFor(span / 10));
    const double seconds = sample / *m_rate;
    const double spanSeconds = span / *m_rate;
    // About a hundredth of the span: ticks a tenth apart, and a cursor placed between them.
    // Milliseconds only near the start: deep into a run "30.0125 s" reads better than
    // "30012.5 ms".
    if (spanSeconds < 1.0 && std::abs(seconds) < 1.0)
        return fixed(seconds * 1000.0, decimalsFor(spanSeconds * 1000.0 / 100)) + QStringLiteral(" ms");
    return fixed(seconds, decimalsFor(spanSeconds / 100)) + QStringLiteral(" s");
}

} // namespace rv

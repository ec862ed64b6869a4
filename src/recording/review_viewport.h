#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace rv {

// The stretch of a recording the review charts show, in sample positions (row numbers; a double
// so that zooming in steps stays smooth). It never leaves the recording and never gets narrower
// than kMinSpan samples, so every zoom, pan and key lands on a range that can be drawn.
class ReviewViewport
{
public:
    static constexpr double kMinSpan = 8.0;
    // How much one wheel notch or one +/- key zooms.
    static constexpr double kZoomStep = 1.25;
    // How far one arrow key moves, as a share of the span shown.
    static constexpr double kPanStep = 0.1;

    explicit ReviewViewport(qint64 rows = 0);

    // A new recording: shows all of it.
    void reset(qint64 rows);
    qint64 rows() const { return m_rows; }
    double from() const { return m_from; }
    double to() const { return m_to; }
    double span() const { return m_to - m_from; }
    bool showsAll() const;

    // Shows [from, to), moved and narrowed to fit inside the recording and widened to kMinSpan.
    void setRange(double from, double to);
    // Zooms by `factor` (> 1 zooms in) keeping the sample at `anchor` where it is on screen.
    void zoomAt(double anchor, double factor);
    // Moves the range by `samples` (positive: later), keeping its span.
    void panBy(double samples);
    void showAll();
    // Home / End: the start or the end of the recording, keeping the span.
    void toStart();
    void toEnd();

    // The sample position under pixel `x` of a plot `width` pixels wide, and back.
    double sampleAt(double x, int width) const;
    double pixelOf(double sample, int width) const;

private:
    qint64 m_rows = 0;
    double m_from = 0;
    double m_to = 0;
};

// The horizontal axis of a review: sample numbers, and seconds when the rate is known (estimated
// from the file, or given by the user).
class ReviewTimeAxis
{
public:
    explicit ReviewTimeAxis(std::optional<double> samplesPerSecond = std::nullopt);

    std::optional<double> rate() const { return m_rate; }
    bool hasSeconds() const { return m_rate.has_value(); }
    // Seconds from the first sample; NaN without a rate.
    double secondsOf(double sample) const;
    // The sample at `seconds` from the first; NaN without a rate.
    double sampleOf(double seconds) const;
    // An axis label: "12.5 ms" / "3.20 s" with a rate (digits enough for `span` samples on
    // screen), the sample number without one.
    QString label(double sample, double span) const;

private:
    std::optional<double> m_rate;
};

} // namespace rv

/*
 * Builds the review page's texts: row labels, series labels, the sample-rate line, durations, the
 * crosshair and cursor readouts, and export file stems. Row labels add seconds only when the time
 * axis has a rate. The readouts take values from readAll and cursorDelta and pass gaps to
 * readingText as NaN. Many fixed words go through UiContext::toLocal, while symbols such as Δt and
 * the A:/B: prefixes are used as written.
 */
#include "ui/review/review_text.h"

#include "recording/review_readout.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace rv::review_text {

namespace {

const QString kSep = QStringLiteral("  ");

QString rowText(const ReviewTimeAxis &axis, qint64 row, const UiContext &ui)
{
    // Shows the row number, then, when there is a rate, the row's time in seconds with four
    // decimals.
    QString text = ui.toLocal(QStringLiteral("行 ")) + QString::number(row);
    if (axis.hasSeconds())
        // A place in the run, not a span: a tenth of a millisecond tells neighbouring rows apart.
        text += QStringLiteral(" (") + QString::number(axis.secondsOf(static_cast<double>(row)), 'f', 4) + QStringLiteral(" s)");
    return text;
}

} // namespace

RowRange visibleRows(const ReviewViewport &viewport)
{
    RowRange r;
    // floor and ceil include rows that are only partly visible, giving a half-open range clamped
    // to 0..rows. Example: from 10.3 to 20.1 gives first 10 and end 21.
    r.first = std::clamp<qint64>(static_cast<qint64>(std::floor(viewport.from())), 0, viewport.rows());
    r.end = std::clamp<qint64>(static_cast<qint64>(std::ceil(viewport.to())), r.first, viewport.rows());
    return r;
}

QString seriesLabel(const RecordingSeries &series, const UiContext &ui)
{
    return series.computed ? series.name + ui.toLocal(QStringLiteral("（计算值）")) : series.name;
}

QString rateNumber(double samplesPerSecond)
{
    // Whole rates print whole; an estimate keeps one decimal, more would be noise.
    const double tenths = std::round(samplesPerSecond * 10.0) / 10.0;
    // Example: 1000.04 prints as "1000", 999.96 rounds to 1000 and prints as "1000", and 12.34
    // prints as "12.3".
    return QString::number(tenths, 'f', tenths == std::round(tenths) ? 0 : 1);
}

QString rateLine(const RateEstimate &estimate, std::optional<double> userRate, qint64 rows, const UiContext &ui)
{
    const QString unit = ui.toLocal(QStringLiteral(" 采样/秒"));
    QString text = ui.toLocal(QStringLiteral("采样率: "));
    // A rate set by the user comes first. The estimate is added in brackets only when one exists.
    if (userRate) {
        text += rateNumber(*userRate) + unit + QStringLiteral(" — ") + ui.toLocal(QStringLiteral("由您设定"));
        if (estimate.samplesPerSecond)
            text += ui.toLocal(QStringLiteral("（估计值 ")) + rateNumber(*estimate.samplesPerSecond)
                    + ui.toLocal(QStringLiteral("）"));
        return text;
    }
    // With no estimate, the line gives the reason for its basis.
    if (!estimate.samplesPerSecond)
        return text + ui.toLocal(QStringLiteral("不详")) + QStringLiteral(" — ") + ui.reason(estimate.basis);
    const double rate = *estimate.samplesPerSecond;
    // The estimated duration is rows divided by rate.
    return text + rateNumber(rate) + unit + QStringLiteral(" — ") + ui.toLocal(QStringLiteral("估计：")) + QString::number(rows)
           + ui.toLocal(QStringLiteral(" 行，历时 ")) + durationText(static_cast<double>(rows) / rate)
           + ui.toLocal(QStringLiteral("（文件名中的时间至最后写入）"));
}

QString durationText(double seconds)
{
    // NaN and infinities print as a dash.
    if (!std::isfinite(seconds))
        return QStringLiteral("—");
    const double a = std::abs(seconds);
    // Three significant digits: 0.0123 s prints as "12.3 ms" and 2.5e-5 s as "25 µs".
    const auto digits = [](double v) { return QString::number(v, 'g', 3); };
    if (a == 0)
        return QStringLiteral("0 s");
    if (a < 1e-3)
        return digits(seconds * 1e6) + QStringLiteral(" µs");
    if (a < 1.0)
        return digits(seconds * 1e3) + QStringLiteral(" ms");
    return digits(seconds) + QStringLiteral(" s");
}

QString crosshairLine(const Recording &recording, const ReviewTimeAxis &axis, qint64 row, const UiContext &ui)
{
    QStringList parts{rowText(axis, row, ui)};
    for (const SeriesReading &r : readAll(recording, row))
        parts << recording.series[static_cast<std::size_t>(r.series)].name + QLatin1Char(' ') + readingText(r.gap() ? NAN : r.value);
    return parts.join(kSep);
}

QString cursorLine(const Recording &recording, const ReviewTimeAxis &axis, std::optional<qint64> rowA,
                   std::optional<qint64> rowB, const UiContext &ui)
{
    // With no cursors the line is empty.
    if (!rowA && !rowB)
        return {};
    // With one cursor the line lists that row's readings, like the crosshair line, prefixed with A
    // or B.
    if (!rowA || !rowB) {
        const bool isA = rowA.has_value();
        QStringList parts{QString(isA ? QStringLiteral("A: ") : QStringLiteral("B: ")) + rowText(axis, isA ? *rowA : *rowB, ui)};
        for (const SeriesReading &r : readAll(recording, isA ? *rowA : *rowB))
            parts << recording.series[static_cast<std::size_t>(r.series)].name + QLatin1Char(' ')
                         + readingText(r.gap() ? NAN : r.value);
        return parts.join(kSep);
    }
    const CursorDelta d = cursorDelta(recording, axis, *rowA, *rowB);
    QString dt = QStringLiteral("Δt ") + QString::number(static_cast<qint64>(d.samples)) + ui.toLocal(QStringLiteral(" 采样点"));
    if (d.seconds)
        dt += QStringLiteral(" = ") + durationText(*d.seconds);
    QString inverse = QStringLiteral("1/Δt ");
    // When there is no inverse, it shows a dash. Otherwise the inverse is in Hz when seconds are
    // known, or per sample when they are not.
    if (!d.inverse)
        inverse += QStringLiteral("—");
    else if (d.seconds)
        inverse += QString::number(*d.inverse, 'g', 4) + QStringLiteral(" Hz");
    else
        inverse += QString::number(*d.inverse, 'g', 4) + ui.toLocal(QStringLiteral(" /采样点"));
    QStringList parts{QStringLiteral("A: ") + rowText(axis, d.rowA, ui), QStringLiteral("B: ") + rowText(axis, d.rowB, ui), dt,
                      inverse};
    // Bounded by both sizes, so a longer delta list never indexes past the series.
    for (std::size_t i = 0; i < d.valueDelta.size() && i < recording.series.size(); ++i)
        parts << QStringLiteral("Δ") + recording.series[i].name + QLatin1Char(' ') + readingText(d.valueDelta[i]);
    return parts.join(kSep);
}

QString exportStem(const QString &path, RowRange rows)
{
    // Built once. Any character other than a letter, digit, dot, underscore or hyphen is replaced
    // by '-'.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString name = QFileInfo(path).completeBaseName();
    name.replace(unsafe, QStringLiteral("-"));
    // Example: "run 1.csv" with rows 10 to 21 gives "review_run-1_10-21".
    return QStringLiteral("review_") + name + QLatin1Char('_') + QString::number(rows.first) + QLatin1Char('-')
           + QString::number(rows.end);
}

} // namespace rv::review_text

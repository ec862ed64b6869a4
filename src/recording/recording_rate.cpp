/*
 * Estimates a data-log file's sample rate and keeps a rate the user gives for a file in place of
 * that estimate. estimateRate reads the start time from the file name with creationTimeFromName
 * and divides the rows by the seconds up to the file's last write. It fills `basis` with either
 * the figures used or the first check that failed. RecordingRates stores each override in the
 * preferences store under a SHA-1 digest of the absolute path. rate() prefers a stored positive,
 * finite override over the estimate.
 */
#include "recording/recording_rate.h"

#include "common/preferences.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace rv {

std::optional<QDateTime> creationTimeFromName(const QString &fileName)
{
    // Groups 1–6 are the date and time fields, either ':' or '.' may separate the time fields,
    // group 7 is milliseconds, and the optional group 8 of microseconds is matched but not used.
    static const QRegularExpression re(QStringLiteral(
        R"(^log(\d{4})-(\d{2})-(\d{2})T(\d{2})[:.](\d{2})[:.](\d{2})\.(\d{3})(\d{3})?\.csv$)"));
    // Only the name part is matched, so the same file in any directory parses alike.
    const auto m = re.match(QFileInfo(fileName).fileName());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
    // QDate and QTime reject fields such as month 13 or hour 25, so a name that fits the pattern
    // but not the calendar gives no time.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Microsecond digits, when present, are far below what a rate over seconds needs.
    return QDateTime(date, time);
}

RateEstimate estimateRate(qint64 rows, const QString &fileName, const QDateTime &lastModified)
{
    RateEstimate e;
    const auto created = creationTimeFromName(fileName);
    if (!created) {
        e.basis = QStringLiteral("no estimate: the file name does not tell when the recording started");
        return e;
    }
    // Example: a name at 14:07:09.123 and a last write at 14:17:09.123 give 600 s; 120000 rows
    // then give 200 samples per second.
    const double seconds = double(created->msecsTo(lastModified)) / 1000.0;
    // A span of zero or less would divide by zero or give a negative rate.
    if (!(seconds > 0.0)) {
        e.basis = QStringLiteral("no estimate: the file was last written before the time in its name");
        return e;
    }
    // The checks run name, span, rows in that order, so `basis` reports the first one that failed.
    if (rows <= 0) {
        e.basis = QStringLiteral("no estimate: the file has no rows");
        return e;
    }
    e.samplesPerSecond = double(rows) / seconds;
    e.basis = QStringLiteral("estimated: %1 rows over %2 s between the time in the file name and its last write")
                  .arg(rows)
                  .arg(seconds, 0, 'f', 3);
    return e;
}

RateEstimate estimateRate(qint64 rows, const QString &path)
{
    return estimateRate(rows, path, QFileInfo(path).lastModified());
}

RecordingRates::RecordingRates(Preferences &prefs)
    : m_prefs(prefs)
{
}

QString RecordingRates::keyFor(const QString &path)
{
    // Paths hold the store's group separators and may be long; a digest is a flat key of one size.
    const QByteArray absolute = QFileInfo(path).absoluteFilePath().toUtf8();
    return QStringLiteral("recordingRate_")
        + QString::fromLatin1(QCryptographicHash::hash(absolute, QCryptographicHash::Sha1).toHex());
}

std::optional<double> RecordingRates::override(const QString &path) const
{
    // A stored value that is not finite or not positive reads as no override, the same rule
    // setOverride keeps when writing.
    const auto v = m_prefs.getDouble(keyFor(path));
    if (!v || !std::isfinite(*v) || *v <= 0.0)
        return std::nullopt;
    return v;
}

bool RecordingRates::setOverride(const QString &path, double samplesPerSecond)
{
    if (!std::isfinite(samplesPerSecond) || samplesPerSecond <= 0.0)
        return false;
    m_prefs.setDouble(keyFor(path), samplesPerSecond);
    return true;
}

void RecordingRates::clearOverride(const QString &path)
{
    // Removes the digest key, so the same path, even given as a relative one, finds no override
    // afterwards.
    m_prefs.remove(keyFor(path));
}

std::optional<double> RecordingRates::rate(const QString &path, const RateEstimate &estimate) const
{
    // An override wins even when the estimate has a rate.
    if (const auto o = override(path))
        return o;
    return estimate.samplesPerSecond;
}

} // namespace rv

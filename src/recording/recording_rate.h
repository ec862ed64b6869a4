#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace rv {

class Preferences;

// A data-log file carries no sample rate. The writer names each file by the local time it was
// created and the system stamps the time of its last write, so rows over that span estimate it.
struct RateEstimate
{
    std::optional<double> samplesPerSecond;
    QString basis; // how it was found, or why there is none, for people
};

// The creation time in a data-log file name ("log2024-03-05T14:07:09.123.csv", the Windows form
// with "." for ":", and with microsecond digits), as local time.
std::optional<QDateTime> creationTimeFromName(const QString &fileName);

RateEstimate estimateRate(qint64 rows, const QString &fileName, const QDateTime &lastModified);
// The same with the file's own last-modified time.
RateEstimate estimateRate(qint64 rows, const QString &path);

// The rate the user gave for a file, in place of the estimate, kept in the preferences store by
// the file's absolute path.
class RecordingRates
{
public:
    explicit RecordingRates(Preferences &prefs);

    std::optional<double> override(const QString &path) const;
    // A rate that is not a positive finite number is refused (false).
    bool setOverride(const QString &path, double samplesPerSecond);
    void clearOverride(const QString &path);
    // The override when there is one, else the estimate's rate.
    std::optional<double> rate(const QString &path, const RateEstimate &estimate) const;

    static QString keyFor(const QString &path);

private:
    Preferences &m_prefs;
};

} // namespace rv

#pragma once

#include "logging/datalog_codec.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace rv {

class Clock;
class PlatformServices;
class Preferences;

// Writes the motor's data-log samples into CSV files, one file per run of the motor, under
// "<documents>/Rotavisor/datalog", and hands chosen files to the share sheet or the mail composer.
//
// Each packet's rows go to the file in one write that reaches the operating system before log()
// returns, so a crash or a kill leaves every line complete up to the last packet. A write the
// disk cannot take (full, over a size limit) is cut back to the last whole row and ends the
// recording: the file keeps every whole row, and the stop handler says why.
class DataLogger
{
public:
    // Told once when a write failure ends the recording, with the system's reason ("No space left
    // on device"); the window shows it after the localised kRecordingStoppedKey.
    using StopHandler = std::function<void(const QString &reason)>;
    static const QString kRecordingStoppedKey;

    // `prefs` may be null (then the support mail address is the default). The documents folder is
    // asked for once, here.
    explicit DataLogger(PlatformServices &services, Preferences *prefs = nullptr, const Clock *clock = nullptr);
    ~DataLogger();
    DataLogger(const DataLogger &) = delete;
    DataLogger &operator=(const DataLogger &) = delete;

    // Starts a new file named by the current time and writes `header` (including its "\r\n")
    // unless a file of that name exists already. Returns opened().
    bool create(const QString &header);
    // Appends one line per sample to the current file, if one is open. Nothing of `samples` is
    // kept: the caller may reuse the list for the next packet.
    void log(const DataLogSamples &samples);
    // Offers the files to the share sheet.
    void share(const QStringList &paths);
    // Composes a mail to the support address with the files attached, provided this run has
    // started a data-log file that still exists.
    void sendMail(const QStringList &paths);

    void setPreferences(Preferences *prefs) { m_prefs = prefs; }
    void setStopHandler(StopHandler handler) { m_onStopped = std::move(handler); }

    QString appDocDir() const { return m_appDocDir; }
    QString logPath() const { return m_logPath; }
    bool opened() const { return m_opened; }

    // The data-log folder below a documents folder. Windows-style paths (with a backslash) get
    // backslash separators, all others slashes.
    static QString folderPath(const QString &documentsPath);
    // "log2024-03-05T14:07:09.123.csv"; with backslash separators every ":" becomes ".".
    static QString fileName(const QDateTime &time, bool backslashSeparator);
    // Local time as year-month-dayThour:minute:second.fraction, the fraction in milliseconds.
    static QString timestampText(const QDateTime &time);
    // The header line of a configuration: the signal names joined by "," and "\r\n".
    static QString headerLine(const QList<int> &config);
    // "[a, b]", the form paths take in the log lines.
    static QString pathListText(const QStringList &paths);
    // Appends the CSV lines of `samples` to `out`.
    static void appendRows(const DataLogSamples &samples, QByteArray &out);

    // Where the support mail address is kept, and its value when the key is absent.
    static constexpr const char *kSupportMailKey = "supportMailAddress";
    static const QString &defaultSupportMailAddress();

private:
    QString supportMailAddress() const;
    void closeFile();
    // A short or failed write: the file back to its last whole row, closed, and the handler told.
    void stopAfterFailedWrite();

    PlatformServices &m_services;
    Preferences *m_prefs;
    const Clock &m_clock;
    QString m_appDocDir;
    QFile m_logFile;
    QString m_logPath;
    bool m_opened = false;
    qint64 m_wholeRowsSize = 0; // the file's size up to the end of its last whole row
    QByteArray m_rows; // reused for every packet's lines
    StopHandler m_onStopped;
};

} // namespace rv

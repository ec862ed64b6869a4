#include "logging/datalogger.h"

#include "common/clock.h"
#include "common/number.h"
#include "common/platform_services.h"
#include "common/preferences.h"
#include "logging/debuglogger.h"

#include <QDir>

namespace rv {

namespace {

bool usesBackslash(const QString &documentsPath)
{
    return documentsPath.contains(QLatin1Char('\\'));
}

QString createFailure(const QString &path, const QString &error)
{
    return QStringLiteral("Exception encountered while creating LOG file(") + path + QStringLiteral("),error: ") + error;
}

} // namespace

const QString DataLogger::kRecordingStoppedKey = QStringLiteral("数据记录已停止，无法写入文件");

DataLogger::DataLogger(PlatformServices &services, Preferences *prefs, const Clock *clock)
    : m_services(services)
    , m_prefs(prefs)
    , m_clock(clock ? *clock : Clock::system())
    , m_appDocDir(services.documentsPath())
{
}

DataLogger::~DataLogger() = default;

QString DataLogger::folderPath(const QString &documentsPath)
{
    const QString sep = usesBackslash(documentsPath) ? QStringLiteral("\\") : QStringLiteral("/");
    return documentsPath + sep + QStringLiteral("Rotavisor") + sep + QStringLiteral("datalog");
}

QString DataLogger::timestampText(const QDateTime &time)
{
    // The clock keeps milliseconds only, so the microsecond digits, written only when not zero,
    // never appear.
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString DataLogger::fileName(const QDateTime &time, bool backslashSeparator)
{
    QString name = QStringLiteral("log") + timestampText(time) + QStringLiteral(".csv");
    // ":" is not allowed in Windows file names.
    if (backslashSeparator)
        name.replace(QLatin1Char(':'), QLatin1Char('.'));
    return name;
}

QString DataLogger::headerLine(const QList<int> &config)
{
    QStringList names;
    names.reserve(config.size());
    for (int id : config)
        names << signalName(id);
    return names.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QString DataLogger::pathListText(const QStringList &paths)
{
    return QLatin1Char('[') + paths.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void DataLogger::appendRows(const DataLogSamples &samples, QByteArray &out)
{
    for (const DataLogSample &sample : samples) {
        bool first = true;
        for (double v : sample) {
            if (!first)
                out.append(',');
            first = false;
            appendRealText(out, v);
        }
        out.append("\r\n", 2);
    }
}

const QString &DataLogger::defaultSupportMailAddress()
{
    // No address is built in: until the setting names one, the mail leaves the recipients to the
    // user rather than sending files to an address nobody chose.
    static const QString address;
    return address;
}

QString DataLogger::supportMailAddress() const
{
    if (m_prefs) {
        if (auto stored = m_prefs->getString(QString::fromLatin1(kSupportMailKey)); stored && !stored->trimmed().isEmpty())
            return stored->trimmed();
    }
    return defaultSupportMailAddress();
}

void DataLogger::closeFile()
{
    if (m_logFile.isOpen())
        m_logFile.close();
}

bool DataLogger::create(const QString &header)
{
    closeFile();
    m_opened = false;
    if (m_appDocDir.isEmpty()) {
        m_logPath.clear();
        DebugLogger::e(createFailure(QString(), QStringLiteral("the documents folder is unknown")));
        return false;
    }

    const bool backslash = usesBackslash(m_appDocDir);
    const QString folder = folderPath(m_appDocDir);
    m_logPath = folder + (backslash ? QStringLiteral("\\") : QStringLiteral("/")) + fileName(m_clock.wallNow(), backslash);
    m_logFile.setFileName(m_logPath);

    // The file stays open for the run: one write per packet, unbuffered, so each packet's lines
    // reach the operating system before log() returns.
    const auto mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
    if (QFile::exists(m_logPath)) {
        // Started twice within the same millisecond: keep adding to the same file, header once.
        if (!m_logFile.open(mode)) {
            DebugLogger::e(createFailure(m_logPath, m_logFile.errorString()));
            return false;
        }
        m_wholeRowsSize = m_logFile.size();
        m_opened = true;
        return true;
    }

    if (!QDir().mkpath(folder)) {
        DebugLogger::e(createFailure(m_logPath, QStringLiteral("cannot create the folder ") + folder));
        return false;
    }
    if (!m_logFile.open(mode)) {
        DebugLogger::e(createFailure(m_logPath, m_logFile.errorString()));
        return false;
    }
    const QByteArray bytes = header.toUtf8();
    if (m_logFile.write(bytes) != bytes.size() || !m_logFile.flush()) {
        DebugLogger::e(createFailure(m_logPath, m_logFile.errorString()));
        closeFile();
        return false;
    }
    m_wholeRowsSize = bytes.size();
    m_opened = true;
    return true;
}

void DataLogger::log(const DataLogSamples &samples)
{
    if (!m_opened || !m_logFile.isOpen() || samples.empty())
        return;
    m_rows.resize(0); // keeps the capacity of earlier packets
    appendRows(samples, m_rows);
    // A write that stops part-way (a full disk, a file-size limit) may have put part of the
    // packet in the file, and reports only that it failed.
    if (m_logFile.write(m_rows) != m_rows.size() || !m_logFile.flush()) {
        stopAfterFailedWrite();
        return;
    }
    m_wholeRowsSize += m_rows.size();
}

void DataLogger::stopAfterFailedWrite()
{
    const QString error = m_logFile.errorString();
    // Cut back to the last whole row: a reader of the file never meets half a row.
    const bool cut = m_logFile.resize(m_wholeRowsSize);
    closeFile();
    m_opened = false;
    // Reported once, here: the recording has ended, so no later packet tries again.
    DebugLogger::e(QStringLiteral("Recording stopped: writing LOG file(") + m_logPath + QStringLiteral(") failed, error: ")
                   + error + (cut ? QStringLiteral("; the file ends with its last whole row")
                                  : QStringLiteral("; the file could not be cut back to its last whole row")));
    if (m_onStopped)
        m_onStopped(error);
}

void DataLogger::share(const QStringList &paths)
{
    const QString list = pathListText(paths);
    if (paths.isEmpty()) {
        DebugLogger::w(QStringLiteral("LOG file not existed(") + list + QLatin1Char(')'));
        return;
    }
    m_services.shareFiles(paths, QStringLiteral("Share LOG File"), [list](bool ok, const QString &error) {
        if (ok)
            DebugLogger::i(QStringLiteral("LOG files shared successfully(") + list + QLatin1Char(')'));
        else
            DebugLogger::e(QStringLiteral("Error encountered while sharing LOG files(") + list
                           + QStringLiteral("), error: ") + error);
    });
}

void DataLogger::sendMail(const QStringList &paths)
{
    // Mail is offered only once this run has recorded something, whatever files were chosen.
    if (m_logPath.isEmpty() || !QFile::exists(m_logPath)) {
        DebugLogger::w(QStringLiteral("LOG file not existed(") + pathListText(paths) + QLatin1Char(')'));
        return;
    }
    MailDraft draft;
    draft.subject = QStringLiteral("LOG@") + timestampText(m_clock.wallNow());
    const QString support = supportMailAddress();
    if (!support.isEmpty())
        draft.bcc << support;
    draft.body = QStringLiteral("Drellwyn LOG Files attached.");
    draft.attachments = paths;
    m_services.composeMail(draft, {});
}

} // namespace rv

#include "common/preferences.h"

#include "common/localizations.h"
#include "common/number.h"
#include "logging/debuglogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QStandardPaths>

namespace rv {

namespace {

// QSettings treats '/' and '\' in keys as group separators; parameter names never contain them,
// but a key is data here, so keep it flat.
QString flatKey(const QString &key)
{
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return k;
}

// Keys written on lines of their own that the INI reader did not return: a value whose quote is
// left open runs on over the lines after it and takes their keys into its text. Written back,
// that text would turn the rest of the file into one escaped value.
bool keysSwallowed(const QByteArray &content, const QStringList &loaded)
{
    QString section;
    for (QByteArray line : content.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = QString::fromUtf8(line.mid(1, line.size() - 2));
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(eq).trimmed());
        // Percent-encoded and escaped keys are spelled differently in the file: not compared.
        if (key.contains(QLatin1Char('%')) || key.contains(QLatin1Char('\\')) || key.contains(QLatin1Char('"')))
            continue;
        const QString full = section.isEmpty() || section == QLatin1String("General") ? key : section + QLatin1Char('/') + key;
        if (!loaded.contains(full))
            return true;
    }
    return false;
}

} // namespace

const QString Preferences::kFolderProblem = QStringLiteral("设置文件是一个文件夹");
const QString Preferences::kUnreadableProblem = QStringLiteral("设置文件无法读取");
const QString Preferences::kUnwritableProblem = QStringLiteral("设置文件无法写入");
const QString Preferences::kDamagedProblem = QStringLiteral("设置文件已损坏");
const QString Preferences::kNotSavedKey = QStringLiteral("本次的设置不会被保存");

Preferences::Preferences(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    checkFile();
}

void Preferences::checkFile()
{
    const QString path = m_settings->fileName();
    const QFileInfo info(path);
    if (info.exists() && info.isDir()) {
        m_memoryOnly = true;
        reportProblem(kFolderProblem, QString());
        return;
    }
    if (info.exists()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // What could not be read would be lost by the first write.
            m_memoryOnly = true;
            reportProblem(kUnreadableProblem, file.errorString());
            return;
        }
        if (m_settings->status() == QSettings::FormatError || keysSwallowed(file.readAll(), m_settings->allKeys())) {
            m_memoryOnly = true;
            reportProblem(kDamagedProblem, QStringLiteral("a value runs over the lines after it (a quote left open?)"));
            return;
        }
    }
    const bool writable = info.exists() ? info.isWritable()
                                        : !QFileInfo(info.absolutePath()).exists() || QFileInfo(info.absolutePath()).isWritable();
    if (!writable)
        reportProblem(kUnwritableProblem, QString());
}

void Preferences::reportProblem(const QString &problemKey, const QString &detail)
{
    if (!m_problem.isEmpty())
        return;
    m_problem = problemKey;
    const DwLocalizations english(false);
    DebugLogger::e(QStringLiteral("Preferences file(") + m_settings->fileName() + QStringLiteral("): ")
                   + english.toLocal(problemKey) + (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')'))
                   + QStringLiteral("; ") + english.toLocal(kNotSavedKey));
    if (m_onProblem)
        m_onProblem(m_problem, m_settings->fileName());
}

void Preferences::setProblemHandler(ProblemHandler handler)
{
    m_onProblem = std::move(handler);
    if (m_onProblem && !m_problem.isEmpty())
        m_onProblem(m_problem, m_settings->fileName());
}

QVariant Preferences::stored(const QString &flat) const
{
    if (m_memoryOnly) {
        if (const auto it = m_unsaved.constFind(flat); it != m_unsaved.constEnd())
            return *it ? QVariant(**it) : QVariant();
    }
    return m_settings->value(flat);
}

void Preferences::store(const QString &flat, const std::optional<QString> &value)
{
    if (m_memoryOnly) {
        m_unsaved.insert(flat, value);
        return;
    }
    // No sync() here: QSettings writes the file on the next turn of the event loop (and when
    // destroyed), so storing a hundred parameters after a read costs one file write, not a hundred.
    if (value)
        m_settings->setValue(flat, *value);
    else
        m_settings->remove(flat);
}

Preferences::~Preferences() = default;

QString Preferences::defaultFilePath()
{
    const QByteArray dir = qgetenv("ROTAVISOR_CONFIG_DIR");
    if (!dir.isEmpty())
        return QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("rotavisor.ini"));
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("Rotavisor/rotavisor.ini"));
}

QString Preferences::filePath() const
{
    return m_settings->fileName();
}

bool Preferences::contains(const QString &key) const
{
    return m_overrides.contains(flatKey(key)) || stored(flatKey(key)).isValid();
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    if (const auto it = m_overrides.constFind(flatKey(key)); it != m_overrides.constEnd())
        return *it;
    const QVariant v = stored(flatKey(key));
    if (!v.isValid() || v.typeId() == QMetaType::QStringList)
        return std::nullopt;
    return v.toString();
}

std::optional<QString> Preferences::getRawText(const QString &key) const
{
    if (const auto text = getString(key))
        return text;
    const QVariant v = stored(flatKey(key));
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return std::nullopt;
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    const auto text = getString(key);
    if (!text)
        return std::nullopt;
    const auto n = Number::parse(*text);
    if (!n || !n->isInteger())
        return std::nullopt;
    return n->toInt();
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    const auto text = getString(key);
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString &key) const
{
    const auto text = getString(key);
    if (!text)
        return std::nullopt;
    const auto n = Number::parse(*text);
    if (!n)
        return std::nullopt;
    return n->toDouble();
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    // Lists are kept as a JSON array of strings so that commas and empty lists survive the INI file.
    const auto text = getString(key);
    if (!text)
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QStringList out;
    for (const auto &item : doc.array()) {
        if (!item.isString())
            return std::nullopt;
        out << item.toString();
    }
    return out;
}

QStringList Preferences::keys() const
{
    QStringList out = m_settings->allKeys();
    for (auto it = m_unsaved.constBegin(); it != m_unsaved.constEnd(); ++it) {
        if (!it.value())
            out.removeAll(it.key());
        else if (!out.contains(it.key()))
            out << it.key();
    }
    return out;
}

void Preferences::setString(const QString &key, const QString &value)
{
    store(flatKey(key), value);
}

void Preferences::setInt(const QString &key, qint64 value)
{
    setString(key, QString::number(value));
}

void Preferences::setBool(const QString &key, bool value)
{
    setString(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void Preferences::setDouble(const QString &key, double value)
{
    setString(key, realToText(value));
}

void Preferences::setStringList(const QString &key, const QStringList &value)
{
    setString(key, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact)));
}

void Preferences::remove(const QString &key)
{
    store(flatKey(key), std::nullopt);
}

void Preferences::setOverride(const QString &key, const QString &value)
{
    m_overrides.insert(flatKey(key), value);
}

void Preferences::reload()
{
    m_settings->sync();
    // Pending changes that could not be written stay in memory and are tried again next time.
    if (!m_memoryOnly && m_settings->status() == QSettings::AccessError)
        reportProblem(kUnwritableProblem, QString());
}

} // namespace rv

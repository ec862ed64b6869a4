#include "common/preferences.h"

#include "common/number.h"

#include <QDir>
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

} // namespace

Preferences::Preferences(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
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
    return m_overrides.contains(flatKey(key)) || m_settings->contains(flatKey(key));
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    if (const auto it = m_overrides.constFind(flatKey(key)); it != m_overrides.constEnd())
        return *it;
    const QVariant v = m_settings->value(flatKey(key));
    if (!v.isValid() || v.typeId() == QMetaType::QStringList)
        return std::nullopt;
    return v.toString();
}

std::optional<QString> Preferences::getRawText(const QString &key) const
{
    if (const auto text = getString(key))
        return text;
    const QVariant v = m_settings->value(flatKey(key));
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
    return m_settings->allKeys();
}

void Preferences::setString(const QString &key, const QString &value)
{
    // No sync() here: QSettings writes the file on the next turn of the event loop (and when
    // destroyed), so storing a hundred parameters after a read costs one file write, not a hundred.
    m_settings->setValue(flatKey(key), value);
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
    m_settings->remove(flatKey(key));
}

void Preferences::setOverride(const QString &key, const QString &value)
{
    m_overrides.insert(flatKey(key), value);
}

void Preferences::reload()
{
    m_settings->sync();
}

} // namespace rv

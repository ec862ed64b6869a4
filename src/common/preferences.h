#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

namespace rv {

// The program's key-value preferences store (an INI file through QSettings).
// Getters return nothing when the key is absent or its stored text does not read as the asked
// type: a hand-edited or damaged file must never crash the program or be rewritten on a read.
// Setters reach the file on the next turn of the event loop at the latest (or at reload() or
// destruction), since the program saves nothing at exit.
class Preferences
{
public:
    // Opens the store at `filePath` (created on first write).
    explicit Preferences(const QString &filePath);
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    // $ROTAVISOR_CONFIG_DIR/rotavisor.ini when that variable is set, else the user's
    // configuration folder ("Rotavisor/rotavisor.ini").
    static QString defaultFilePath();

    QString filePath() const;

    bool contains(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    // Whatever the key holds, as text: an INI value with a comma, which QSettings reads as a list,
    // comes back joined by commas. For reporting values that getString() does not give.
    std::optional<QString> getRawText(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    QStringList keys() const;

    void setString(const QString &key, const QString &value);
    void setInt(const QString &key, qint64 value);
    void setBool(const QString &key, bool value);
    void setDouble(const QString &key, double value);
    void setStringList(const QString &key, const QStringList &value);
    void remove(const QString &key);

    // Re-reads the file, picking up changes written by another process (the command-line tool).
    void reload();

    // A value that reads in place of the stored one for the life of this object and is never
    // written (the command-line tool's --port and --bridge must not change the user's choice).
    void setOverride(const QString &key, const QString &value);

private:
    std::unique_ptr<QSettings> m_settings;
    QHash<QString, QString> m_overrides;
};

} // namespace rv

#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QStringList>

#include <functional>

#include <memory>
#include <optional>

class QSettings;

namespace rv {

// The program's key-value preferences store (an INI file through QSettings).
// Getters return nothing when the key is absent or its stored text does not read as the asked
// type: a hand-edited or damaged file must never crash the program or be rewritten on a read.
// Setters reach the file on the next turn of the event loop at the latest (or at reload() or
// destruction), since the program saves nothing at exit.
//
// A file the program cannot use (a folder of that name, unreadable, unwritable, or damaged so
// that keys vanished into another key's text) is reported once, in the log and to the problem
// handler; a damaged or unreadable one is then never written, and the changes of this run live in
// memory only, so the file is never replaced by what the reader made of it.
class Preferences
{
public:
    // What is wrong with the file: a localisation key (see the table) for the user.
    using ProblemHandler = std::function<void(const QString &problemKey, const QString &filePath)>;
    static const QString kFolderProblem;       // "设置文件是一个文件夹"
    static const QString kUnreadableProblem;   // "设置文件无法读取"
    static const QString kUnwritableProblem;   // "设置文件无法写入"
    static const QString kDamagedProblem;      // "设置文件已损坏"
    // Said after the problem: this run's settings stay in memory.
    static const QString kNotSavedKey;         // "本次的设置不会被保存"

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

    // The problem found with the file, as its localisation key; empty while the file is sound.
    QString problem() const { return m_problem; }
    // Told once, when a problem is first found; at once if one was found already.
    void setProblemHandler(ProblemHandler handler);

private:
    // At opening: the file's kind, rights and content.
    void checkFile();
    void reportProblem(const QString &problemKey, const QString &detail);
    // The value under a flat key, with this run's memory-only changes over the file's.
    QVariant stored(const QString &flat) const;
    void store(const QString &flat, const std::optional<QString> &value);

    std::unique_ptr<QSettings> m_settings;
    QHash<QString, QString> m_overrides;
    QString m_problem;
    ProblemHandler m_onProblem;
    // Set when the file must not be written: changes live here (nothing = removed).
    bool m_memoryOnly = false;
    QHash<QString, std::optional<QString>> m_unsaved;
};

} // namespace rv

#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace rv::usbsim {

// The file that keeps the board's state across host processes, the way a real board keeps running
// while the program that talked to it exits. It is replaced atomically (temp file + rename) so a
// reader never sees half a state, and its identity is remembered so a board notices when another
// process changed (or removed) it.
class StateFile
{
public:
    explicit StateFile(QString path = QString());

    const QString &path() const { return m_path; }
    bool enabled() const { return !m_path.isEmpty(); }

    // The stored state, or nothing when the file is absent or not a state record.
    std::optional<QJsonObject> load();
    bool save(const QJsonObject &state);
    // True when the file on disk is not the one this object last read or wrote.
    bool changedOnDisk() const;
    bool existsOnDisk() const;

private:
    struct Identity
    {
        bool exists = false;
        unsigned long long device = 0, inode = 0;
        long long size = 0, modifiedNs = 0;
        bool operator==(const Identity &) const = default;
    };
    Identity identityOnDisk() const;

    QString m_path;
    Identity m_known;
};

} // namespace rv::usbsim

#pragma once

#include "motor/parameter_set.h"
#include "motor/parameter_transfer.h" // isPerMotorParameter and the rules of applying a snapshot

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace rv {

class Motor;
class MotorControlProtocol;

// Snapshots: the motor's parameters as last read completely on a link, kept as files in the
// export format (so `params diff`/`params apply` and any older reader take them as they are),
// each with a sidecar "NAME.meta.json" beside it that says what the file is. One is taken before
// every write that could lose a known-good setup (SYNC, RESET, a set, an apply, a restore, a
// firmware update) and on demand under a name.

enum class SnapshotKind { Automatic, Named, BeforeUpdate };

// "automatic", "named", "before-update": the words of the sidecar and of `params snapshots`.
QString snapshotKindText(SnapshotKind kind);

// Where a snapshot's values came from, as the sidecar records it.
struct SnapshotSource
{
    QString identification; // the motor's identification strings (maker, model), one text
    QString firmware;       // its firmware version text
    QString linkMode;       // "serial", "udp", "usb"
};

struct SnapshotInfo
{
    QString name;            // file base name without ".json"
    QString path;            // the parameters file (export format, unchanged)
    SnapshotKind kind = SnapshotKind::Named;
    QDateTime time;
    QString reason;          // automatic ones: "sync", "reset", "set", "apply", "restore", "update"
    QString identification;  // empty: not known (a file without sidecar, or not read on the link)
    QString firmware;
    QString linkMode;
    bool hasSidecar = false; // false for a plain export put into the folder by hand

    SnapshotSource source() const { return {identification, firmware, linkMode}; }
};

// "<documents>/Rotavisor/params": the folder of snapshots (and of the pre-update files).
QString snapshotFolder(const QString &documents);
// "NAME.meta.json" beside "NAME.json".
QString sidecarPath(const QString &snapshotPath);

// "serial", "udp", "usb" for the present link; "" without one.
QString linkModeText(const MotorControlProtocol &engine);
// What the sidecar records of the motor: its identification strings when they were read on this
// link (empty otherwise: the start values would claim a motor that was never asked), and the link.
SnapshotSource snapshotSourceOf(const Motor &motor);

// The entries of a read that the link answered for (readParameterIds): what a snapshot holds.
ParameterSet valuesReadOnLink(const ParameterSet &read, bool usbMode);

// Reads a sidecar; nothing unless it is one this program wrote for `snapshotPath`.
std::optional<SnapshotInfo> readSidecar(const QString &snapshotPath);
// Writes the sidecar of `info.path` in one step.
bool writeSidecar(const SnapshotInfo &info, QString *error);

// Why NAME cannot name a snapshot ("" when it can): names are file names of the folder, so no
// separators, no leading dot, nothing that would pass for an automatic or pre-update snapshot
// or for the word `defaults`.
QString snapshotNameProblem(const QString &name);

class ParameterSnapshots
{
public:
    // Automatic snapshots beyond this many are deleted, oldest first.
    static constexpr int kKeptAutomatic = 50;

    explicit ParameterSnapshots(QString documents);

    QString folder() const { return snapshotFolder(m_documents); }

    // Every export file in the folder, newest first. A file without a sidecar of ours (one copied
    // in by hand) is listed as Named with its modification time and no source; a pre-update file
    // written before sidecars existed is listed as BeforeUpdate.
    QList<SnapshotInfo> list() const;

    // A snapshot by name, or a file by path (its sidecar read when one lies beside it).
    std::optional<SnapshotInfo> find(const QString &nameOrPath) const;

    // Writes the motor's last complete read on this link with its sidecar. Automatic: `nameOrReason`
    // is the reason, and automatic snapshots beyond kKeptAutomatic are pruned. Named: the name,
    // which must be free. BeforeUpdate: the pre-update file. Nothing, with `error` saying why,
    // when the link has no complete read or the files cannot be written.
    std::optional<SnapshotInfo> take(const Motor &motor, SnapshotKind kind, const QString &nameOrReason,
                                     QString *error) const;

    // The same from a given read, source and time (what take() does after asking the motor).
    std::optional<SnapshotInfo> write(const ParameterSet &read, SnapshotKind kind, const QString &nameOrReason,
                                      const SnapshotSource &source, const QDateTime &time, QString *error) const;

    // The newest automatic snapshot, when it holds exactly `read` taken from the same `source`:
    // then a new one would only push an older, different setup out of the kept ones.
    std::optional<SnapshotInfo> newestAutomaticHolding(const ParameterSet &read, const SnapshotSource &source) const;

    // Deletes the automatic snapshots beyond the newest kKeptAutomatic, file and sidecar. Only files
    // with a sidecar of ours that says "automatic" are ever touched. Returns the names deleted.
    QStringList prune() const;

private:
    QString m_documents;
};

} // namespace rv

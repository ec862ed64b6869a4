#pragma once

#include "motor/parameter_file.h"
#include "motor/parameter_set.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

namespace rv {

class Motor;

// Brings a motor back in line with a parameter file: the file's value of each differing id, in
// the form the link carries, goes into the set the motor was read into, and the Motor writes
// exactly those entries as one change set. What the motor accepted is stored for the next start;
// the Motor then reads the whole set again, and each value is checked against that read-back.
//
// `params apply` and the window's "Restore" after a firmware update both run it. It waits
// without a time limit of its own (the Motor's commands time out); callers that need one keep
// their own deadline. A lost link ends it.
class ParameterRestore : public QObject
{
    Q_OBJECT

public:
    enum class Stage { Idle, Writing, ReadingBack, Done, Failed };

    struct Refused
    {
        int id;
        std::optional<Number> now; // what the motor holds after the read-back, if anything
        Number wanted;
    };

    explicit ParameterRestore(Motor &motor, QObject *parent = nullptr);

    // Starts with the differences of a comparison against the file (their ids are carried by the
    // link and their file values fit the wire: compareWithFile checked both). False, with nothing
    // sent, when a restore runs already, there is nothing to write or the motor has no complete
    // read of this link.
    bool start(const std::vector<ParameterDifference> &differences);

    // What the automatic snapshot before the write is taken for: "restore" (the default) or
    // "apply" for a file or snapshot the user chose. The restore takes no snapshot of its own.
    void setSnapshotReason(const QString &reason) { m_snapshotReason = reason; }

    Stage stage() const { return m_stage; }
    // The values written, by id in set order.
    const ParameterSet &wanted() const { return m_wanted; }
    // The motor's answer to the change set: its status, or nothing when it did not answer.
    std::optional<int> writeStatus() const { return m_writeStatus; }
    // After the read-back: the ids whose value the motor did not keep.
    const std::vector<Refused> &refused() const { return m_refused; }

signals:
    // The change set was answered (status 0: accepted and stored) or not answered (nothing);
    // anything but an accepted set ends the restore (Failed).
    void written(std::optional<int> status);
    // The read-back arrived and was checked (Done).
    void readBack();
    // The link went away before the restore ended (Failed).
    void linkLost();

private:
    void onCommandEnded(const QString &name, std::optional<int> status);
    void onParametersRead();
    void onLinkChanged();

    QPointer<Motor> m_motor;
    Stage m_stage = Stage::Idle;
    ParameterSet m_wanted;
    std::optional<int> m_writeStatus;
    std::vector<Refused> m_refused;
    QString m_snapshotReason = QStringLiteral("restore");
};

} // namespace rv

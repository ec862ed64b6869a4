#pragma once

#include "common/localizations.h"
#include "motor/parameter_file.h"
#include "motor/parameter_restore.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace rv {

class Motor;

// What a technician needs to know once an updated board runs again: which firmware it reports
// now against the one it reported before (the same one means the old firmware may still be
// running, whatever the updater said), and whether its parameters are still the ones saved
// before the update, with the way back ("Restore") when they are not.
//
// Created when the update ended well; it waits for the Motor's next identification and its next
// complete parameter read (the Motor reads both again after an update) and compares.
class FirmwareAfterUpdate : public QObject
{
    Q_OBJECT

public:
    enum class Version { Waiting, Changed, Same, NewOnly };
    enum class Parameters { NotSaved, Waiting, Same, Differ, Unreadable };

    // `oldVersion`: what the board reported on this link before the update (nothing when it had
    // not been read, or in a recovery run). `savedFile`: the parameters file written before the
    // update (empty when none was).
    FirmwareAfterUpdate(Motor &motor, std::optional<QString> oldVersion, QString savedFile, QObject *parent = nullptr);

    Version version() const;
    std::optional<QString> oldVersion() const { return m_oldVersion; }
    std::optional<QString> newVersion() const { return m_newVersion; }

    Parameters parameters() const { return m_parameters; }
    QString savedFile() const { return m_savedFile; }
    // Why the saved file could not be read back (Unreadable).
    QString fileProblem() const { return m_fileProblem; }
    // The motor's values that differ from the saved file (motorValue now, fileValue before).
    const std::vector<ParameterDifference> &differences() const { return m_differences; }

    // Writes the saved values of the differing ids back, then compares again once they are read
    // back. False when there is nothing to restore or a restore runs.
    bool restore();
    const ParameterRestore &restoreRun() const { return m_restore; }
    bool restoring() const;
    // A restore was started on this board since the update.
    bool restoreStarted() const { return m_restoreStarted; }

signals:
    void changed();

private:
    void onIdentification();
    void onParametersRead();
    void compare();

    QPointer<Motor> m_motor;
    std::optional<QString> m_oldVersion;
    std::optional<QString> m_newVersion;
    QString m_savedFile;
    QString m_fileProblem;
    Parameters m_parameters;
    std::vector<ParameterDifference> m_differences;
    ParameterRestore m_restore;
    bool m_restoreStarted = false;
};

// Which firmware the board reports after the update against before: nothing new yet (Waiting),
// nothing known before (NewOnly), another text (Changed) or the same one (Same).
FirmwareAfterUpdate::Version compareFirmwareVersions(const std::optional<QString> &before,
                                                     const std::optional<QString> &now);

namespace firmware_text {

// "Firmware: 1.2 → 1.3", a plain warning when the board reports the version it had before,
// "Reading the board's firmware version…" while it is not known.
QString versionLine(const std::optional<QString> &before, const std::optional<QString> &now, const UiContext &ui);
QString versionLine(const FirmwareAfterUpdate &after, const UiContext &ui);
// Whether versionLine is a warning (the same version as before).
bool versionWarns(const FirmwareAfterUpdate &after);
// The saved parameters against the motor: unchanged, "3 parameters differ …", still reading.
QString parametersLine(const FirmwareAfterUpdate &after, const UiContext &ui);
// How the last restore went ("" before one was started).
QString restoreLine(const FirmwareAfterUpdate &after, const UiContext &ui);
QString restoreLabel(const UiContext &ui);
// Column heads of the differing rows: name, before, now.
QStringList differenceHeads(const UiContext &ui);

} // namespace firmware_text

} // namespace rv

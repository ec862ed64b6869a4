#pragma once

#include "motor/parameter_file.h"
#include "motor/parameter_set.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace rv {

class Motor;

// The way back from a firmware update that loses the motor's settings: before the image is
// written, the motor's parameters as last read on this link go into a file of their own (the
// export format, so `params diff`/`params apply` read it too); after the restart the motor is
// compared with that file.

// "<documents>/Rotavisor/params": where those files go.
QString beforeUpdateFolder(const QString &documents);
// "before-update-20261217-113005.json" for that local time (no characters a file system refuses).
QString beforeUpdateFileName(const QDateTime &localTime);

struct SavedParameters
{
    enum class Problem { None, NotRead, NoFolder, NotWritten };
    Problem problem = Problem::None;
    QString path;   // the file written, or the one that could not be
    QString detail; // the system's reason, in English, when writing failed

    bool ok() const { return problem == Problem::None; }
    // One English line for logs and the command line: "... saved to PATH" or why not.
    QString text() const;
};

// Writes `read` as a new file in the folder (created when missing). An existing file is never
// replaced: a second save in the same second takes "-2", "-3" ... before ".json".
SavedParameters saveParametersBeforeUpdate(const ParameterSet &read, const QString &documents,
                                           const QDateTime &now);
// The motor's last complete read of this link (never edits that were not sent); NotRead when
// this link has no complete read yet, since the set then holds defaults or another motor's values.
SavedParameters saveMotorParametersBeforeUpdate(const Motor &motor, const QString &documents,
                                                const QDateTime &now);

// Reads a parameter export from disk; on failure nothing, and `error` says why in one line
// ("cannot read PATH: ...", "PATH: too large for a parameter export", "PATH: not a parameter
// export: ...").
std::optional<ParameterSet> readParameterFile(const QString &path, QString *error);

// The motor's last complete read against a saved file, over the ids the present link carries.
ParameterComparison compareMotorWithFile(const Motor &motor, const ParameterSet &file);

} // namespace rv

/*
 * Saves the motor's last parameter read as an export file in a folder under the documents path
 * before a firmware update, numbering the name when one of the same second exists. A sidecar then
 * marks the file as a snapshot of kind before-update. SavedParameters carries the path, the
 * problem and a detail, and text() turns them into a message. readParameterFile reads a file back
 * through parseParameterExport, and compareMotorWithFile compares it with the motor's read in the
 * motor's link mode.
 */
#include "motor/parameter_safeguard.h"

#include "logging/debuglogger.h"
#include "motor/motor.h"
#include "motor/parameter_snapshots.h"
#include "protocol/motor_control_protocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rv {

namespace {

// A parameter export is one short line; anything far larger is not one.
constexpr qint64 kMaxFileBytes = 1 << 20;

} // namespace

QString beforeUpdateFolder(const QString &documents)
{
    return documents + QStringLiteral("/Rotavisor/params");
}

QString beforeUpdateFileName(const QDateTime &localTime)
{
    // The name has one-second resolution, so two saves in one second share it; the caller numbers
    // the later one.
    return QStringLiteral("before-update-") + localTime.toString(QStringLiteral("yyyyMMdd-HHmmss"))
           + QStringLiteral(".json");
}

QString SavedParameters::text() const
{
    switch (problem) {
    case Problem::None:
        return QStringLiteral("parameters saved to ") + path;
    case Problem::NotRead:
        return QStringLiteral("the motor's parameters have not been read on this link yet: nothing to save");
    case Problem::NoFolder:
        return QStringLiteral("cannot create the folder ") + path;
    case Problem::NotWritten:
        return QStringLiteral("cannot write ") + path + QStringLiteral(": ") + detail;
    }
    // Reached only for a problem value outside the enum.
    return {};
}

SavedParameters saveParametersBeforeUpdate(const ParameterSet &read, const QString &documents, const QDateTime &now)
{
    SavedParameters saved;
    const QString folder = beforeUpdateFolder(documents);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        saved.problem = SavedParameters::Problem::NoFolder;
        saved.path = folder;
        return saved;
    }
    const QString name = beforeUpdateFileName(now);
    const QByteArray content = exportText(read).toUtf8();
    for (int n = 1; n < 100; ++n) {
        QString fileName = name;
        if (n > 1)
            fileName.insert(fileName.size() - 5, QStringLiteral("-%1").arg(n));
        saved.path = folder + QLatin1Char('/') + fileName;
        QFile file(saved.path);
        // NewOnly: created here or not at all, so an earlier file of the same second stays whole.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // A failed open on an existing file means the name is taken, so the next number is
            // tried; any other failure ends the save.
            if (QFileInfo::exists(saved.path))
                continue;
            saved.problem = SavedParameters::Problem::NotWritten;
            saved.detail = file.errorString();
            return saved;
        }
        if (file.write(content) != content.size() || !file.flush()) {
            saved.problem = SavedParameters::Problem::NotWritten;
            saved.detail = file.errorString();
            file.close();
            file.remove(); // half a file would pass for the motor's settings later
            return saved;
        }
        file.close();
        // close can still fail while writing out buffered data, so the error is checked after it.
        if (file.error() != QFileDevice::NoError) {
            saved.problem = SavedParameters::Problem::NotWritten;
            saved.detail = file.errorString();
            file.remove();
        }
        return saved;
    }
    // All 99 names of this second were taken.
    saved.problem = SavedParameters::Problem::NotWritten;
    saved.detail = QStringLiteral("too many files of the same second");
    return saved;
}

SavedParameters saveMotorParametersBeforeUpdate(const Motor &motor, const QString &documents, const QDateTime &now)
{
    // An empty read is refused too: an empty export would restore nothing.
    if (!motor.parametersReadOnThisLink() || motor.retrievedParameters().empty()) {
        SavedParameters saved;
        saved.problem = SavedParameters::Problem::NotRead;
        return saved;
    }
    SavedParameters saved = saveParametersBeforeUpdate(motor.retrievedParameters(), documents, now);
    if (!saved.ok())
        return saved;
    // The sidecar makes the file a snapshot of kind before-update, never pruned. Without it the
    // file is still the way back (its name tells what it is), so a failed sidecar is only logged.
    const SnapshotSource source = snapshotSourceOf(motor);
    SnapshotInfo info;
    // completeBaseName drops ".json", so the snapshot name keeps any "-2" suffix.
    info.name = QFileInfo(saved.path).completeBaseName();
    info.path = saved.path;
    info.kind = SnapshotKind::BeforeUpdate;
    info.time = now;
    info.reason = QStringLiteral("update");
    info.identification = source.identification;
    info.firmware = source.firmware;
    info.linkMode = source.linkMode;
    QString error;
    if (!writeSidecar(info, &error))
        DebugLogger::w(QStringLiteral("pre-update snapshot without sidecar: ") + error);
    return saved;
}

std::optional<ParameterSet> readParameterFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    // The size is checked before readAll, so an oversized file is never loaded; the limit is 1
    // MiB.
    if (file.size() > kMaxFileBytes) {
        *error = path + QStringLiteral(": too large for a parameter export");
        return std::nullopt;
    }
    QString parseError;
    auto set = parseParameterExport(QString::fromUtf8(file.readAll()), &parseError);
    if (!set)
        *error = path + QStringLiteral(": not a parameter export: ") + parseError;
    return set;
}

ParameterComparison compareMotorWithFile(const Motor &motor, const ParameterSet &file)
{
    // Uses the read itself, not the set the pages edit, and the link mode of the motor's protocol.
    return compareWithFile(motor.retrievedParameters(), file, motor.mcp().usbMode());
}

} // namespace rv

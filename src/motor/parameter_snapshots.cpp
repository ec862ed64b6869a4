/*
 * Keeps parameter snapshots as export-format files in the params folder, each with a JSON sidecar
 * that records kind, time, reason and source. take() checks that the motor has a complete read on
 * this link, picks the values and hands them to write(). write() passes pre-update files to
 * saveParametersBeforeUpdate and creates the other kinds itself, then writes the sidecar and,
 * after an automatic one, calls prune(). list() describes each file through its sidecar, or
 * through its name and modification time when there is none, and sorts newest first. prune() and
 * newestAutomaticHolding() depend on that order.
 */
#include "motor/parameter_snapshots.h"

#include "common/clock.h"
#include "motor/motor.h"
#include "motor/parameter_file.h"
#include "motor/parameter_safeguard.h"
#include "protocol/motor_control_protocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace rv {

namespace {

// The sidecar says it is ours with this; a file of the same name from elsewhere is left alone.
constexpr auto kSidecarFormat = "rotavisor-parameter-snapshot";
// Sidecars end in ".json" too, so isExportFileName has to test this suffix; without that test
// list() would show every sidecar as a snapshot of its own.
constexpr auto kSidecarSuffix = ".meta.json";
// The manufacture entry under this key becomes the source's firmware text, and every other entry
// goes into the identification text.
constexpr int kFirmwareVersionKey = 33;
// A larger file reads as no sidecar at all, so its snapshot is described by infoOfFile's fallback.
constexpr qint64 kMaxSidecarBytes = 64 * 1024;

// snapshotNameProblem refuses both prefixes for user names, so a named snapshot is never taken for
// an automatic or pre-update one.
const QString kAutomaticPrefix = QStringLiteral("auto-");
const QString kBeforeUpdatePrefix = QStringLiteral("before-update-");

// The inverse of snapshotKindText. Unknown text gives nothing, and readSidecar then rejects the
// sidecar.
std::optional<SnapshotKind> kindFromText(const QString &text)
{
    for (SnapshotKind kind : {SnapshotKind::Automatic, SnapshotKind::Named, SnapshotKind::BeforeUpdate}) {
        if (snapshotKindText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

// A file that does not exist yet, written whole or not at all; never replaces another.
bool writeNewFile(const QString &path, const QByteArray &content, QString *error)
{
    QFile file(path);
    // NewOnly makes open fail when the path already exists, so an existing file is never
    // overwritten, even if it appeared after the caller's existence check.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // A short write or a failed flush is a failure too, not only a failed open.
    if (file.write(content) != content.size() || !file.flush()) {
        *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
        file.close();
        file.remove(); // half a file would pass for the motor's settings later
        return false;
    }
    file.close();
    return true;
}

// "NAME.meta.json" also ends in ".json", so the second test is what keeps sidecars out.
bool isExportFileName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".json")) && !fileName.endsWith(QLatin1String(kSidecarSuffix));
}

// Drops the folder and a trailing ".json" only: "/x/auto-T-sync.json" gives "auto-T-sync", and a
// name without ".json" stays as it is.
QString baseName(const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    return fileName.endsWith(QLatin1String(".json")) ? fileName.chopped(5) : fileName;
}

// A pre-update file of an older version has no sidecar; its name still tells its time.
std::optional<QDateTime> beforeUpdateTime(const QString &name)
{
    if (!name.startsWith(kBeforeUpdatePrefix))
        return std::nullopt;
    // Takes only the 15 characters after the prefix, the length of yyyyMMdd-HHmmss, so a "-2"
    // added for a second save in the same second does not stop the time from parsing.
    const QDateTime t = QDateTime::fromString(name.mid(kBeforeUpdatePrefix.size(), 15),
                                              QStringLiteral("yyyyMMdd-HHmmss"));
    return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
}

// A valid sidecar wins. Otherwise hasSidecar stays false and the source fields stay empty, which
// keeps such files out of prune() and newestAutomaticHolding().
SnapshotInfo infoOfFile(const QString &path)
{
    if (auto info = readSidecar(path))
        return *info;
    SnapshotInfo info;
    info.path = path;
    info.name = baseName(path);
    if (const auto t = beforeUpdateTime(info.name)) {
        info.kind = SnapshotKind::BeforeUpdate;
        info.time = *t;
    } else {
        info.kind = SnapshotKind::Named;
        info.time = QFileInfo(path).lastModified();
    }
    return info;
}

// Later time first. At equal times the greater name comes first, so "stem-2" sorts before "stem"
// and the order does not depend on how the folder listed them.
bool newestFirst(const SnapshotInfo &a, const SnapshotInfo &b)
{
    if (a.time != b.time)
        return a.time > b.time;
    return a.name > b.name;
}

} // namespace

QString snapshotKindText(SnapshotKind kind)
{
    switch (kind) {
    case SnapshotKind::Automatic: return QStringLiteral("automatic");
    case SnapshotKind::Named: return QStringLiteral("named");
    case SnapshotKind::BeforeUpdate: return QStringLiteral("before-update");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

QString snapshotFolder(const QString &documents)
{
    // The same folder as the pre-update files, which is why list() shows those files as well.
    return beforeUpdateFolder(documents);
}

QString sidecarPath(const QString &snapshotPath)
{
    // "a/x.json" gives "a/x.meta.json". A path without ".json" gets the whole suffix appended.
    const QString stem = snapshotPath.endsWith(QLatin1String(".json")) ? snapshotPath.chopped(5) : snapshotPath;
    return stem + QLatin1String(kSidecarSuffix);
}

QString linkModeText(const MotorControlProtocol &engine)
{
    // USB mode is tested first, so it wins over a serial or socket connection that is also
    // reported.
    if (engine.usbMode())
        return QStringLiteral("usb");
    if (engine.serialConnected())
        return QStringLiteral("serial");
    if (engine.socketConnected())
        return QStringLiteral("udp");
    return {};
}

SnapshotSource snapshotSourceOf(const Motor &motor)
{
    // The link is recorded in every case, and identification and firmware only when they were read
    // on this link.
    SnapshotSource source;
    source.linkMode = linkModeText(motor.mcp());
    if (!motor.identificationReadOnThisLink())
        return source;
    QStringList identification;
    // Entries other than the firmware are joined in their map order with " / ".
    for (const auto &[key, text] : motor.manufacture()) {
        if (key == kFirmwareVersionKey)
            source.firmware = text;
        else
            identification << text;
    }
    source.identification = identification.join(QStringLiteral(" / "));
    return source;
}

ParameterSet valuesReadOnLink(const ParameterSet &read, bool usbMode)
{
    ParameterSet out;
    // Keeps only the ids readParameterIds names for this link, in that order, each with its value
    // from the read.
    for (int id : readParameterIds(read, usbMode))
        out.insert(id, read.at(id));
    return out;
}

std::optional<SnapshotInfo> readSidecar(const QString &snapshotPath)
{
    QFile file(sidecarPath(snapshotPath));
    // A missing, unreadable or oversized sidecar gives nothing, the same as having no sidecar.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSidecarBytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const auto kind = kindFromText(o.value(QStringLiteral("kind")).toString());
    // ISODateWithMs is the format writeSidecar uses, so a time survives a write and a read with
    // its milliseconds.
    const QDateTime time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    // Ours, about this very file: a sidecar copied beside another file does not describe it.
    if (o.value(QStringLiteral("format")).toString() != QLatin1String(kSidecarFormat) || !kind || !time.isValid()
        || o.value(QStringLiteral("name")).toString() != baseName(snapshotPath))
        return std::nullopt;
    SnapshotInfo info;
    info.name = baseName(snapshotPath);
    info.path = snapshotPath;
    info.kind = *kind;
    info.time = time;
    // Fields missing from the JSON come back as empty strings; only format, kind, time and name
    // are required.
    info.reason = o.value(QStringLiteral("reason")).toString();
    info.identification = o.value(QStringLiteral("identification")).toString();
    info.firmware = o.value(QStringLiteral("firmware")).toString();
    info.linkMode = o.value(QStringLiteral("link")).toString();
    info.hasSidecar = true;
    return info;
}

bool writeSidecar(const SnapshotInfo &info, QString *error)
{
    const QJsonObject o{{QStringLiteral("format"), QLatin1String(kSidecarFormat)},
                        {QStringLiteral("name"), info.name},
                        {QStringLiteral("time"), info.time.toString(Qt::ISODateWithMs)},
                        {QStringLiteral("kind"), snapshotKindText(info.kind)},
                        {QStringLiteral("reason"), info.reason},
                        {QStringLiteral("identification"), info.identification},
                        {QStringLiteral("firmware"), info.firmware},
                        {QStringLiteral("link"), info.linkMode}};
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves any earlier sidecar untouched.
    QSaveFile file(sidecarPath(info.path));
    const QByteArray content = QJsonDocument(o).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        *error = QStringLiteral("cannot write ") + sidecarPath(info.path) + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

// Checks run in order and the first failure is the message. isLetterOrNumber accepts non-ASCII
// letters as well. Refusing ".meta" keeps "x.meta.json" from colliding with the sidecar of "x",
// and refusing ".json" matters because find() treats such text as a path.
QString snapshotNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("a snapshot needs a name");
    if (name.size() > 100)
        return QStringLiteral("a snapshot name has at most 100 characters");
    for (QChar c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_') && c != QLatin1Char('.'))
            return QStringLiteral("a snapshot name takes letters, digits, '-', '_' and '.' only, not '%1'").arg(c);
    }
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("a snapshot name cannot start with '.'");
    if (name.endsWith(QLatin1String(".json")) || name.endsWith(QLatin1String(".meta")))
        return QStringLiteral("a snapshot name cannot end in .json or .meta");
    if (name.startsWith(kAutomaticPrefix) || name.startsWith(kBeforeUpdatePrefix))
        return QStringLiteral("names starting with auto- or before-update- belong to the program's own snapshots");
    if (name == QLatin1String("defaults"))
        return QStringLiteral("'defaults' names the program's default table, not a snapshot");
    return {};
}

ParameterSnapshots::ParameterSnapshots(QString documents) : m_documents(std::move(documents)) {}

QList<SnapshotInfo> ParameterSnapshots::list() const
{
    QList<SnapshotInfo> out;
    const QDir dir(folder());
    // A folder that does not exist yet lists nothing. The name sort here is replaced by
    // newestFirst below.
    for (const QString &fileName : dir.entryList(QDir::Files, QDir::Name)) {
        if (isExportFileName(fileName))
            out.append(infoOfFile(dir.filePath(fileName)));
    }
    std::sort(out.begin(), out.end(), newestFirst);
    return out;
}

std::optional<SnapshotInfo> ParameterSnapshots::find(const QString &nameOrPath) const
{
    if (nameOrPath.isEmpty())
        return std::nullopt;
    // A name first: a file of the same name in the working folder does not hide a snapshot.
    const bool plainName = !nameOrPath.contains(QLatin1Char('/')) && !nameOrPath.contains(QLatin1Char('\\'))
                           && !nameOrPath.endsWith(QLatin1String(".json"));
    if (plainName) {
        const QString path = QDir(folder()).filePath(nameOrPath + QStringLiteral(".json"));
        if (QFileInfo(path).isFile())
            return infoOfFile(path);
    }
    // A sidecar given as a path is refused, since it is not a parameter file.
    if (QFileInfo(nameOrPath).isFile() && !nameOrPath.endsWith(QLatin1String(kSidecarSuffix)))
        return infoOfFile(nameOrPath);
    return std::nullopt;
}

std::optional<SnapshotInfo> ParameterSnapshots::take(const Motor &motor, SnapshotKind kind, const QString &nameOrReason,
                                                     QString *error) const
{
    // Only a complete read of this link is the motor's setup: before it the set holds defaults,
    // stored values or another motor's, and edits not sent are no part of the motor at all.
    if (!motor.parametersReadOnThisLink() || motor.retrievedParameters().empty()) {
        *error = QStringLiteral("the motor's parameters have not been read on this link yet: nothing to save");
        return std::nullopt;
    }
    // Only what the link read: over serial and the bridge an id of 256 and above is asked as its
    // low byte, so the read's value for it is another parameter's. (The pre-update file keeps the
    // whole read, as it always has.)
    const ParameterSet read = kind == SnapshotKind::BeforeUpdate
                                  ? motor.retrievedParameters()
                                  : valuesReadOnLink(motor.retrievedParameters(), motor.mcp().usbMode());
    // The motor's wall-clock time names automatic files and goes into the sidecar.
    return write(read, kind, nameOrReason, snapshotSourceOf(motor), motor.clock().wallNow(), error);
}

std::optional<SnapshotInfo> ParameterSnapshots::write(const ParameterSet &read, SnapshotKind kind,
                                                      const QString &nameOrReason, const SnapshotSource &source,
                                                      const QDateTime &time, QString *error) const
{
    SnapshotInfo info;
    info.kind = kind;
    info.time = time;
    info.identification = source.identification;
    info.firmware = source.firmware;
    info.linkMode = source.linkMode;
    // Every successful return below has written a sidecar, so the flag holds for any result handed
    // back.
    info.hasSidecar = true;

    // Folder creation and the unique file name are left to saveParametersBeforeUpdate. If the
    // sidecar then fails, the file is kept, and list() still shows it as BeforeUpdate by its name.
    if (kind == SnapshotKind::BeforeUpdate) {
        // The pre-update file keeps the name and the writer it always had; the sidecar is added.
        const SavedParameters saved = saveParametersBeforeUpdate(read, m_documents, time);
        if (!saved.ok()) {
            *error = saved.text();
            return std::nullopt;
        }
        info.path = saved.path;
        info.name = baseName(saved.path);
        info.reason = QStringLiteral("update");
        if (!writeSidecar(info, error))
            return std::nullopt;
        return info;
    }

    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder())) {
        *error = QStringLiteral("cannot create the folder ") + folder();
        return std::nullopt;
    }
    const QByteArray content = exportText(read).toUtf8();
    if (kind == SnapshotKind::Named) {
        if (const QString problem = snapshotNameProblem(nameOrReason); !problem.isEmpty()) {
            *error = problem;
            return std::nullopt;
        }
        info.name = nameOrReason;
        info.path = QDir(folder()).filePath(info.name + QStringLiteral(".json"));
        // A leftover sidecar blocks the name too, because a new file would inherit its
        // description.
        if (QFileInfo::exists(info.path) || QFileInfo::exists(sidecarPath(info.path))) {
            *error = QStringLiteral("a snapshot named %1 exists already").arg(info.name);
            return std::nullopt;
        }
        if (!writeNewFile(info.path, content, error))
            return std::nullopt;
    } else {
        info.reason = nameOrReason;
        // Reason "sync" gives "auto-<yyyyMMdd-HHmmss>-sync", and further saves in that second give
        // "...-sync-2", "...-sync-3", up to "-99". The reason text is not checked against
        // snapshotNameProblem.
        const QString stem = kAutomaticPrefix + time.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-')
                             + nameOrReason;
        for (int n = 1;; ++n) {
            info.name = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
            info.path = QDir(folder()).filePath(info.name + QStringLiteral(".json"));
            if (!QFileInfo::exists(info.path) && !QFileInfo::exists(sidecarPath(info.path)))
                break;
            if (n >= 99) {
                *error = QStringLiteral("too many snapshots of the same second");
                return std::nullopt;
            }
        }
        if (!writeNewFile(info.path, content, error))
            return std::nullopt;
    }
    if (!writeSidecar(info, error)) {
        QFile::remove(info.path); // without its sidecar the file would never be pruned
        return std::nullopt;
    }
    // Pruning follows each automatic write, so at most kKeptAutomatic of them stay after a
    // successful write.
    if (kind == SnapshotKind::Automatic)
        prune();
    return info;
}

std::optional<SnapshotInfo> ParameterSnapshots::newestAutomaticHolding(const ParameterSet &read,
                                                                       const SnapshotSource &source) const
{
    // list() is newest first, so the first automatic snapshot with a sidecar decides the answer. A
    // different source, an unreadable file or different values all give nothing.
    for (const SnapshotInfo &info : list()) {
        if (!info.hasSidecar || info.kind != SnapshotKind::Automatic)
            continue;
        if (info.identification != source.identification || info.firmware != source.firmware
            || info.linkMode != source.linkMode)
            return std::nullopt;
        QString error;
        const auto held = readParameterFile(info.path, &error);
        // Uses ParameterSet's own == on the file's values and the given read.
        if (held && *held == read)
            return info;
        return std::nullopt;
    }
    return std::nullopt;
}

QStringList ParameterSnapshots::prune() const
{
    QList<SnapshotInfo> automatic;
    for (const SnapshotInfo &info : list()) {
        if (info.hasSidecar && info.kind == SnapshotKind::Automatic)
            automatic.append(info);
    }
    QStringList deleted;
    // Newest-first order means indices from kKeptAutomatic upward are the oldest. A sidecar is
    // removed only after its file is, so a file that cannot be deleted keeps its sidecar and is
    // counted again on the next prune.
    for (qsizetype i = kKeptAutomatic; i < automatic.size(); ++i) {
        const SnapshotInfo &old = automatic.at(i);
        if (QFile::remove(old.path)) {
            QFile::remove(sidecarPath(old.path));
            deleted << old.name;
        }
    }
    return deleted;
}

} // namespace rv

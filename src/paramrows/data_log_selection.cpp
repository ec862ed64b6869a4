/*
 * Holds the data tab's list of log files and which of them are checked, deletes single files off
 * the window's thread, and feeds each result back so a file leaves the list only once it is really
 * gone. DataLogSelection keeps three views of the files in step: the listed paths, a set for fast
 * membership checks, and a list that keeps the order of checking. DataLogFiles wraps it and starts
 * one thread-pool task per requested path, recording that path in m_pending until deletionDone
 * receives its outcome. A shared Mailbox lets a task outlive its DataLogFiles and post a result
 * only while that object still exists.
 */
#include "paramrows/data_log_selection.h"

#include "logging/debuglogger.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>

#include <algorithm>

namespace rv {

// ---- the choice ----

DataLogSelection::DataLogSelection(const DataLogListing &listing)
    : m_files(listing.files), m_folder(listing.folder), m_error(listing.error)
{
}

QList<bool> DataLogSelection::checkedFlags() const
{
    QList<bool> flags;
    // The result lines up index for index with m_files, so listing() pairs each flag with its own
    // file.
    flags.reserve(m_files.size());
    for (const QString &file : m_files)
        flags.append(m_checked.contains(file));
    return flags;
}

DataLogListing DataLogSelection::listing() const
{
    return DataLogListing{m_files, checkedFlags(), m_folder, m_error};
}

bool DataLogSelection::toggle(const QString &path)
{
    // An unlisted path is refused before anything changes, so m_checked and m_selected only ever
    // hold listed files.
    if (!m_files.contains(path))
        return false;
    // QSet::remove returns whether the path was present, so this one call both tests and unchecks.
    // For example, toggling a checked "b" in the choice [a, b, c] leaves [a, c] and returns false.
    if (m_checked.remove(path)) {
        m_selected.removeAll(path);
        return false;
    }
    m_checked.insert(path);
    m_selected.append(path);
    return true;
}

void DataLogSelection::remove(const QString &path)
{
    m_files.removeAll(path);
    m_selected.removeAll(path);
    m_checked.remove(path);
}

// ---- one deletion ----

QString dataLogFileName(const QString &path)
{
    // The later of the two separators wins. For "D:\logs\run1.csv", '/' gives -1 and '\\' gives 7,
    // so the name is "run1.csv". With no separator at all, cut is -1 and the whole path comes
    // back.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

DataLogDeletion deleteDataLogFile(const QString &path, const QString &folder, const QString &beingWritten)
{
    const QFileInfo file(path);
    // The link itself is checked first: isFile() would answer for whatever it points at.
    if (folder.isEmpty() || file.isSymLink() || !file.isFile())
        return DataLogDeletion::NotADataLogFile;
    // Directly inside the data-log folder; equal folders compare by their real paths.
    if (QFileInfo(file.absolutePath()) != QFileInfo(folder))
        return DataLogDeletion::NotADataLogFile;
    // This is a QFileInfo comparison, like the folder check above, so the request is compared with
    // the logger's file as file infos rather than as raw strings.
    if (!beingWritten.isEmpty() && file == QFileInfo(beingWritten))
        return DataLogDeletion::BeingWritten;
    // If the system refuses, including when the file is already gone, the result is Failed and the
    // file stays listed.
    return QFile::remove(path) ? DataLogDeletion::Removed : DataLogDeletion::Failed;
}

// ---- the tab's state ----

// Where the worker threads deliver their results. The owner detaches itself under the lock when
// it goes, so a worker never posts to an object that is being destroyed; results posted before
// are dropped by Qt with the object.
struct DataLogFiles::Mailbox
{
    QMutex mutex;
    DataLogFiles *owner = nullptr;
};

DataLogFiles::DataLogFiles(QObject *parent) : QObject(parent), m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->owner = this;
}

DataLogFiles::~DataLogFiles()
{
    // owner is cleared under the same mutex a task holds while posting. A task therefore either
    // posts before this point or finds null and posts nothing.
    QMutexLocker lock(&m_mailbox->mutex);
    m_mailbox->owner = nullptr;
}

void DataLogFiles::setListing(const DataLogListing &listing)
{
    m_selection = DataLogSelection(listing);
    emit changed();
}

void DataLogFiles::toggle(const QString &path)
{
    if (!m_selection.files().contains(path))
        return;
    m_selection.toggle(path);
    emit changed();
}

void DataLogFiles::remove(const QStringList &paths)
{
    // The source is asked once per call, so every task started here compares against the same
    // path.
    const QString beingWritten = m_beingWritten ? m_beingWritten() : QString();
    const QString folder = m_selection.folder();
    for (const QString &path : paths) {
        // A path that is already pending is skipped, so one file never has two tasks deleting it
        // at once.
        if (m_pending.contains(path))
            continue;
        m_pending.insert(path);
        // The task captures the shared mailbox rather than this, so the mailbox stays alive for it
        // even after this object is destroyed.
        QThreadPool::globalInstance()->start([mailbox = m_mailbox, path, folder, beingWritten] {
            const DataLogDeletion outcome = deleteDataLogFile(path, folder, beingWritten);
            QMutexLocker lock(&mailbox->mutex);
            if (DataLogFiles *owner = mailbox->owner) {
                // The call is queued, so deletionDone runs on this object's thread, where
                // m_pending and m_selection are used without a lock.
                QMetaObject::invokeMethod(
                    owner, [owner, path, outcome] { owner->deletionDone(path, outcome); }, Qt::QueuedConnection);
            }
        });
    }
}

void DataLogFiles::deletionDone(const QString &path, DataLogDeletion outcome)
{
    // The path leaves m_pending before the switch, so deletionsFinished below fires as soon as the
    // last outstanding path reports, whatever its outcome.
    m_pending.remove(path);
    switch (outcome) {
    case DataLogDeletion::Removed:
        // Only Removed drops the file. Every other outcome leaves it listed and still checked.
        m_selection.remove(path);
        emit changed();
        break;
    case DataLogDeletion::BeingWritten:
        emit refusedBeingWritten(path);
        break;
    case DataLogDeletion::NotADataLogFile:
        DebugLogger::w(QStringLiteral("Not deleted, not a data-log file: ") + path);
        break;
    case DataLogDeletion::Failed:
        DebugLogger::w(QStringLiteral("Could not delete the data-log file ") + path);
        break;
    }
    if (m_pending.isEmpty())
        emit deletionsFinished();
}

} // namespace rv

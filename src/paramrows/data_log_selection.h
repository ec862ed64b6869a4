#pragma once

#include "paramrows/paras_page_model.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace rv {

// The data tab's files and which of them the user has chosen, apart from any widget.
//
// The choice is held as file paths, never as positions in the list: files leave the list one by
// one as asynchronous deletions complete, and a position taken before would then point at a
// neighbour. A file is chosen exactly when it is checked; it appears once in the choice, which
// keeps the order in which the files were checked (MAIL hands them on in that order).
class DataLogSelection
{
public:
    DataLogSelection() = default;
    // The files of a listing, none checked.
    explicit DataLogSelection(const DataLogListing &listing);

    const QStringList &files() const { return m_files; }
    // The checked files, in the order they were checked.
    const QStringList &selected() const { return m_selected; }
    // One flag per file, in list order.
    QList<bool> checkedFlags() const;
    bool isChecked(const QString &path) const { return m_checked.contains(path); }
    bool hasSelection() const { return !m_selected.isEmpty(); }
    // The folder the files were listed from.
    const QString &folder() const { return m_folder; }
    // The listing as it stands now: the files still here and their flags.
    DataLogListing listing() const;

    // Checks an unchecked file (it goes to the end of the choice) or unchecks a checked one.
    // A path that is not listed changes nothing. Returns whether the file is checked now.
    bool toggle(const QString &path);
    // The file has left the disk: it leaves the list with its flag and its place in the choice.
    void remove(const QString &path);

private:
    QStringList m_files;
    QStringList m_selected;
    QSet<QString> m_checked;
    QString m_folder;
    QString m_error;
};

// What became of a request to delete one data-log file.
enum class DataLogDeletion {
    Removed,         // the file is gone
    BeingWritten,    // the data logger is writing it now; left alone
    NotADataLogFile, // not a regular file directly inside the data-log folder (a folder, a link,
                     // a path elsewhere); left alone
    Failed,          // the system refused (permissions, already gone); left alone
};

// The file's name as the list shows it: what follows the last slash or backslash, so a path
// written on Windows shows its name on any system.
QString dataLogFileName(const QString &path);

// Deletes one data-log file, if it may go: only a regular file (not a link, not a folder) whose
// parent is `folder`, never the file the logger is writing (`beingWritten`, empty when none, since
// the logger would write on into a file nobody can see), and only the entry itself: QFile::remove,
// never recursively. Blocking; safe on any thread.
DataLogDeletion deleteDataLogFile(const QString &path, const QString &folder, const QString &beingWritten);

// The data tab's state for one opening of the parameters page: the listing, the choice, and the
// deletions under way. Deletions run on a worker thread so a slow disk never stalls the window;
// each completion reaches this object on its own thread, and only then does the file leave the
// list. A file that could not be deleted stays listed and keeps its check.
class DataLogFiles : public QObject
{
    Q_OBJECT

public:
    explicit DataLogFiles(QObject *parent = nullptr);
    ~DataLogFiles() override;

    // Where the path of the file the data logger is writing now comes from (empty when none).
    // Asked when a deletion is requested.
    void setFileBeingWritten(std::function<QString()> source) { m_beingWritten = std::move(source); }

    // A new listing (a new opening of the page, or its closing with an empty one): nothing is
    // checked. Deletions still under way land on the new listing by path.
    void setListing(const DataLogListing &listing);
    const DataLogSelection &selection() const { return m_selection; }
    DataLogListing listing() const { return m_selection.listing(); }

    void toggle(const QString &path);
    // Starts deleting the files (the whole choice for DEL, one file for a long press). Files
    // already being deleted are not asked for twice.
    void remove(const QStringList &paths);
    bool deleting() const { return !m_pending.isEmpty(); }

signals:
    // The list or the checks changed.
    void changed();
    // The file was not deleted because the data logger is writing it.
    void refusedBeingWritten(const QString &path);
    // Every deletion asked for so far has completed.
    void deletionsFinished();

private:
    struct Mailbox;
    void deletionDone(const QString &path, DataLogDeletion outcome);

    DataLogSelection m_selection;
    std::function<QString()> m_beingWritten;
    QSet<QString> m_pending;
    std::shared_ptr<Mailbox> m_mailbox;
};

} // namespace rv

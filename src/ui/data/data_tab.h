#pragma once

#include "common/localizations.h"
#include "ui/data/data_icons.h"

#include <QPointer>
#include <QScrollArea>
#include <QStringList>

class QCheckBox;
class QFrame;
class QLabel;
class QToolButton;

namespace rv {

class ConfirmDialog;
class DataLogFiles;
class DataLogList;
class ToastSink;

// The data tab ("数据存储") of the parameters page, over serial/bridge: the LOG switch, the data-log
// files listed when the page opened, and MAIL, SHARE and DEL for the checked ones. A long press on
// a file deletes it after a question.
//
// The files, their checks and the deletions live in DataLogFiles (owned by the page, so a rebuilt
// tab finds them as they were); the tab draws them whenever they change. What the buttons and the
// LOG box mean to the program goes out through the signals.
class DataTab : public QScrollArea
{
    Q_OBJECT

public:
    // Design pixels.
    static constexpr int kStorageCardHeight = 80;
    static constexpr int kFileCardHeight = 450;
    static constexpr int kEmptyFileCardHeight = 50;
    static constexpr int kBottomSpace = 30;
    static const QColor kEnabledText;
    static const QColor kDisabledText;

    DataTab(DataLogFiles &files, ToastSink &toasts, const UiContext &ui, QWidget *parent = nullptr);

    // The LOG box shows the page's flag; setting it reports nothing.
    void setLogEnabled(bool enabled);

    // For tests.
    QCheckBox *logBox() const { return m_logBox; }
    DataLogList *fileList() const { return m_list; }
    QFrame *fileCard() const { return m_fileCard; }
    QLabel *emptyLabel() const { return m_empty; }
    QToolButton *mailButton() const { return m_mail; }
    QToolButton *shareButton() const { return m_share; }
    QToolButton *deleteButton() const { return m_delete; }
    QToolButton *openButton() const { return m_open; }
    QWidget *bottomSpace() const { return m_bottomSpace; }
    // The delete question on screen, if any.
    ConfirmDialog *openDialog() const;
    QStringList shownFiles() const;

signals:
    // The user clicked the LOG box (never sent when the page sets it).
    void logEnabledClicked(bool enabled);
    // MAIL and SHARE with the checked files' full paths, in the order they were checked.
    void mailRequested(const QStringList &paths);
    void shareRequested(const QStringList &paths);
    // OPEN with the one checked file's full path: to look at the recording.
    void openRequested(const QString &path);

private:
    QFrame *buildStorageCard();
    QFrame *buildFileCard();
    QToolButton *buildButton(DataIcon icon, const QString &text);
    void redraw();
    void askToDelete(const QString &path);

    DataLogFiles &m_files;
    ToastSink &m_toasts;
    UiContext m_ui;
    QCheckBox *m_logBox;
    QFrame *m_fileCard;
    DataLogList *m_list;
    QLabel *m_empty;
    QToolButton *m_mail;
    QToolButton *m_share;
    QToolButton *m_open = nullptr;
    QToolButton *m_delete;
    QWidget *m_bottomSpace;
    QPointer<ConfirmDialog> m_dialog;
};

} // namespace rv

#pragma once

#include "common/localizations.h"
#include "firmware/firmware_progress.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace rv {

class FirmwareUpdateRun;

// Follows one firmware update: the file, the steps with the one under way marked, the percent of
// that step, the speed and time left while the image is written, and at the end the outcome and
// why, and once the board runs again its firmware version against before and its parameters
// against the ones saved before the update, with "Restore" when they differ. It cannot be closed while the update runs (the board would be left half-written with
// nobody watching); once it ended, "Write again" appears when the board was left waiting in its
// bootloader, which sends the same image to it without a motor link.
class FirmwareUpdateDialog : public QDialog
{
    Q_OBJECT

public:
    FirmwareUpdateDialog(FirmwareUpdateRun &run, const UiContext &ui, QWidget *parent);

    // For tests: what the view shows.
    QString stepsText() const;
    QString figuresText() const;
    QString outcomeText() const;
    int percentShown() const;
    // After the restart: "Firmware: old → new" (or the same-version warning), the parameters
    // line, the differing rows as "name|before|now", and how a restore went.
    QString versionText() const;
    QString parametersText() const;
    QStringList differenceRows() const;
    QString restoreText() const;
    QPushButton *restoreButton() const { return m_restore; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *retryButton() const { return m_retry; }

signals:
    // "Write again": the owner starts the same image towards the board's bootloader.
    void retryRequested();

public slots:
    void reject() override;

private:
    void showRun();
    void showAfter();

    QPointer<FirmwareUpdateRun> m_run;
    UiContext m_ui;
    QLabel *m_file;
    QList<QLabel *> m_steps;
    QProgressBar *m_bar;
    QLabel *m_figures;
    QLabel *m_outcome;
    QLabel *m_version;
    QLabel *m_parameters;
    QTableWidget *m_differences;
    QLabel *m_restoreLine;
    QPushButton *m_restore;
    QPushButton *m_retry;
    QPushButton *m_close;
};

} // namespace rv

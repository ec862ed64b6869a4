#pragma once

#include "common/localizations.h"
#include "live/firmware_update_check.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace rv {

// The last word before a firmware update: the picked file, its size and address range as the
// updater will write them (or why it cannot be written, with nothing to start), and "Verify
// after writing". Nothing is sent before "Start update"; the owner starts the update on
// `startRequested` and says here why it did not start, if it did not.
class FirmwareConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    FirmwareConfirmDialog(const FirmwareFileSummary &summary, bool verify, const UiContext &ui, QWidget *parent);

    bool verify() const;
    // Why the update did not start (shown under the summary; the dialog stays).
    void showProblem(const QString &text);

    QString summaryText() const;
    QString problemText() const;
    QCheckBox *verifyBox() const { return m_verify; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    void startRequested(bool verify);
    void verifyChanged(bool verify);

private:
    QLabel *m_summary;
    QLabel *m_problem;
    QCheckBox *m_verify;
    QPushButton *m_start;
    QPushButton *m_cancel;
};

} // namespace rv

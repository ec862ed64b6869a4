#pragma once

#include "common/localizations.h"
#include "paramrows/parameter_compare.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace rv {

class Motor;
class ParameterRestore;
class PlatformServices;
class ToastSink;

// The compare view: the motor's values beside a snapshot or a parameters file and beside the
// program's default table, with "Apply selected" and "Undo". It covers the window it is opened
// in and follows its size. What it shows and what it may write is decided by
// paramrows::ParameterCompare; the writes go through ParameterRestore, the same path as
// `params apply`, which keeps a snapshot of the motor first.
class CompareView : public QWidget
{
    Q_OBJECT

public:
    enum Column { NameColumn, UnitColumn, MotorColumn, ReferenceColumn, DefaultColumn, ColumnCount };

    CompareView(Motor &motor, PlatformServices &platform, ToastSink &toasts, const UiContext &ui,
                QWidget *parent = nullptr);
    ~CompareView() override;

    // Lists the snapshots and the exported file again and compares with the newest one.
    void reloadSources();
    // Compares with the file at `path`; false (with the reason shown) when it cannot be read.
    bool setReferencePath(const QString &path);
    QString referencePath() const { return m_referencePath; }

    const paramrows::ParameterCompare &model() const { return m_model; }
    QTableWidget *table() const { return m_table; }
    QComboBox *sourceBox() const { return m_sources; }
    QLineEdit *searchField() const { return m_search; }
    QCheckBox *onlyDifferencesBox() const { return m_onlyDifferences; }
    QPushButton *selectDifferingButton() const { return m_selectDiffering; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *undoButton() const { return m_undo; }
    QString statusText() const;
    QString sourceNoteText() const;
    // The table row that shows parameter `id`, or -1.
    int tableRowOf(int id) const;
    // A write of Apply or Undo is under way.
    bool busy() const;

signals:
    void closed();
    // A write of Apply or Undo has ended and the view shows the read-back (or why not).
    void writeEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Write { None, Apply, Undo };

    void buildLayout();
    // Fills the source list (snapshots newest first, the exported file) and keeps the reference chosen.
    void listSources();
    void followMotor();
    void refreshFromMotor();
    void fillTable();
    void fitColumns();
    void updateButtons();
    void setStatus(const QString &text, bool warning = false);
    void pickFile();
    void applySelected();
    void undoLast();
    bool startWrite(Write kind, const std::vector<ParameterDifference> &request);
    void onWritten(std::optional<int> status);
    void onReadBack();
    QString names(const QList<int> &ids) const;
    // Refuses a write while the parameters page holds edits not sent yet; says which.
    bool refuseWithUnsentEdits();
    // The reference file's path, or what differs between its source and this motor.
    void showSourceNote();
    QString local(const QString &zh) const { return m_ui.toLocal(zh); }

    Motor &m_motor;
    PlatformServices &m_platform;
    ToastSink &m_toasts;
    UiContext m_ui;
    paramrows::ParameterCompare m_model;
    ParameterRestore *m_restore;
    Write m_write = Write::None;
    std::vector<ParameterDifference> m_request;
    QString m_referencePath;
    bool m_filling = false;

    QComboBox *m_sources;
    QPushButton *m_openFile;
    QLabel *m_sourceNote;
    QLineEdit *m_search;
    QCheckBox *m_onlyDifferences;
    QTableWidget *m_table;
    QLabel *m_status;
    QPushButton *m_selectDiffering;
    QPushButton *m_clear;
    QPushButton *m_apply;
    QPushButton *m_undo;
};

} // namespace rv

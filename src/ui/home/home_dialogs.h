#pragma once

#include "common/localizations.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace rv {

// A question with OK and CANCEL, shown without blocking. `answer` is called exactly once: true
// for OK, false for CANCEL or any other way the dialog goes away (Escape, the window closing).
class CalibrationPrompt : public QDialog
{
    Q_OBJECT

public:
    CalibrationPrompt(const QString &title, const QString &okLabel, const QString &cancelLabel,
                  std::function<void(bool)> answer, QWidget *parent);
    ~CalibrationPrompt() override;

    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void answerOnce(bool accepted);

    std::function<void(bool)> m_answer;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

// Stands in the left drawer until the parameters page is part of the program.
class ParasPlaceholder : public QWidget
{
    Q_OBJECT

public:
    ParasPlaceholder(const UiContext &ui, QWidget *parent = nullptr);
    void setTab(int tab);
    int tab() const { return m_tab; }

private:
    UiContext m_ui;
    QLabel *m_label;
    int m_tab = 0;
};

} // namespace rv

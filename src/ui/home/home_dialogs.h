#pragma once

#include <QDialog>
#include <QPushButton>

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

} // namespace rv

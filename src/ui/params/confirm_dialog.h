#pragma once

#include <QColor>
#include <QDialog>

#include <optional>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace rv {

// A small question with two answers (RESET, DFU). Opened with open(), never exec(): the page
// goes on while it is up, and the caller reacts to accepted()/rejected() or to the buttons.
// It deletes itself when closed.
class ConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    // `background` paints a rounded panel of that colour (it may be translucent); without it the
    // dialog uses the window's normal look.
    ConfirmDialog(const QString &title, const QString &content, const QString &acceptLabel,
                  const QString &rejectLabel, std::optional<QColor> background, QWidget *parent);

    QString title() const { return m_title; }
    QString content() const { return m_content; }
    QPushButton *acceptButton() const { return m_accept; }
    QPushButton *rejectButton() const { return m_reject; }
    // A choice that goes with the answer, shown above the buttons (unchecked).
    QCheckBox *addCheckBox(const QString &label);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_content;
    std::optional<QColor> m_background;
    QPushButton *m_accept;
    QPushButton *m_reject;
    QVBoxLayout *m_layout;
};

} // namespace rv

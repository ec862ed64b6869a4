/*
 * Builds a non-blocking OK/Cancel prompt whose answer callback fires at most once: OK reports
 * true, while Cancel, any rejection and destruction report false.
 */
#include "ui/home/home_dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rv {

CalibrationPrompt::CalibrationPrompt(const QString &title, const QString &okLabel, const QString &cancelLabel,
                             std::function<void(bool)> answer, QWidget *parent)
    : QDialog(parent), m_answer(std::move(answer))
{
    // Deleted when closed, so the destructor's false answer runs even if the owner never deletes
    // it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    auto *text = new QLabel(title, this);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(okLabel, QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(cancelLabel, QDialogButtonBox::RejectRole);
    column->addWidget(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        answerOnce(true);
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        answerOnce(false);
        reject();
    });
    // Catches Escape and window closing, which reject without a button; after Cancel this call
    // finds nothing left to answer.
    connect(this, &QDialog::rejected, this, [this] { answerOnce(false); });
}

CalibrationPrompt::~CalibrationPrompt()
{
    // Closed with the window, or deleted by its owner: still one answer.
    answerOnce(false);
}

void CalibrationPrompt::answerOnce(bool accepted)
{
    // std::exchange empties the stored callback before calling it, so every later call, the
    // destructor's included, does nothing.
    if (auto answer = std::exchange(m_answer, nullptr))
        answer(accepted);
}

} // namespace rv

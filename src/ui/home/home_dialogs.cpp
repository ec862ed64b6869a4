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
    connect(this, &QDialog::rejected, this, [this] { answerOnce(false); });
}

CalibrationPrompt::~CalibrationPrompt()
{
    // Closed with the window, or deleted by its owner: still one answer.
    answerOnce(false);
}

void CalibrationPrompt::answerOnce(bool accepted)
{
    if (auto answer = std::exchange(m_answer, nullptr))
        answer(accepted);
}

ParasPlaceholder::ParasPlaceholder(const UiContext &ui, QWidget *parent)
    : QWidget(parent), m_ui(ui), m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("parasPlaceholder"));
    auto *column = new QVBoxLayout(this);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,180);"));
    column->addWidget(m_label);
    setTab(0);
}

void ParasPlaceholder::setTab(int tab)
{
    m_tab = tab;
    // A placeholder for developers and testers, not a product text: it is not localised.
    m_label->setText(QStringLiteral("%1\n\nParameters page: not part of this build yet.\n(tab %2)")
                         .arg(m_ui.toLocal(QStringLiteral("参数配置")))
                         .arg(tab));
}

} // namespace rv

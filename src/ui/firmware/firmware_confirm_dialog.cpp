/*
 * Builds the confirmation dialog from a FirmwareFileSummary: a title, the file name with its full
 * path as a tooltip, and either the summary or the problem line, chosen by summary.ok(). A refused
 * file also disables the verify box and Start, so startRequested cannot come from it. Start emits
 * startRequested with the box's state and leaves the dialog open. Cancel rejects it.
 */
#include "ui/firmware/firmware_confirm_dialog.h"

#include "ui/shell/int_extension.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rv {

namespace {

// Word wrap lets a long summary or problem grow the dialog's height instead of its width.
QLabel *sized(QLabel *label, int designPx, bool bold = false)
{
    QFont font = label->font();
    font.setPixelSize(qRound(px(designPx)));
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace

FirmwareConfirmDialog::FirmwareConfirmDialog(const FirmwareFileSummary &summary, bool verify, const UiContext &ui,
                                             QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("firmwareConfirmDialog"));
    // Qt deletes the dialog once it closes, so no pointer to it should be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(firmware_text::confirmationTitle(ui));
    setMinimumWidth(qRound(px(380)));

    auto *title = sized(new QLabel(firmware_text::confirmationTitle(ui), this), 18, true);
    auto *file = sized(new QLabel(QFileInfo(summary.path).fileName(), this), 14, true);
    file->setToolTip(summary.path);
    m_summary = sized(new QLabel(firmware_text::fileSummary(summary, ui), this), 13);
    m_summary->setObjectName(QStringLiteral("firmwareSummary"));
    m_problem = sized(new QLabel(firmware_text::fileProblem(summary, ui), this), 13);
    m_problem->setObjectName(QStringLiteral("firmwareProblem"));
    QPalette pal = m_problem->palette();
    pal.setColor(QPalette::WindowText, QColor(0xF4, 0x43, 0x36));
    m_problem->setPalette(pal);
    // Exactly one of the two lines shows at first; showProblem can later reveal the problem line
    // under the summary.
    m_problem->setVisible(!summary.ok());
    m_summary->setVisible(summary.ok());

    m_verify = new QCheckBox(firmware_text::verifyLabel(ui), this);
    m_verify->setObjectName(QStringLiteral("firmwareVerify"));
    m_verify->setChecked(verify);
    m_verify->setEnabled(summary.ok());

    m_start = new QPushButton(firmware_text::startLabel(ui), this);
    m_start->setObjectName(QStringLiteral("firmwareStart"));
    m_start->setEnabled(summary.ok()); // a refused file has nothing to start
    m_cancel = new QPushButton(firmware_text::cancelLabel(ui), this);
    m_cancel->setObjectName(QStringLiteral("firmwareCancel"));
    for (QPushButton *b : {m_start, m_cancel})
        b->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Start leaves the dialog open; the owner either moves on or calls showProblem with the reason
    // it did not start.
    connect(m_start, &QPushButton::clicked, this, [this] { emit startRequested(m_verify->isChecked()); });
    // clicked, not toggled: only the user's changes reach verifyChanged, not the setChecked above.
    connect(m_verify, &QCheckBox::clicked, this, [this](bool on) { emit verifyChanged(on); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_start);

    auto *layout = new QVBoxLayout(this);
    const int margin = qRound(px(20));
    layout->setContentsMargins(margin, margin, margin, qRound(px(14)));
    layout->setSpacing(qRound(px(10)));
    layout->addWidget(title);
    layout->addWidget(file);
    layout->addWidget(m_summary);
    layout->addWidget(m_problem);
    layout->addWidget(m_verify);
    layout->addLayout(buttons);
}

bool FirmwareConfirmDialog::verify() const
{
    return m_verify->isChecked();
}

void FirmwareConfirmDialog::showProblem(const QString &text)
{
    m_problem->setText(text);
    // An empty text hides the line again, so showProblem(QString()) clears an earlier reason.
    m_problem->setVisible(!text.isEmpty());
}

QString FirmwareConfirmDialog::summaryText() const
{
    // isVisibleTo(this) judges visibility within the dialog, so the answer is the same whether or
    // not the dialog is on screen; a hidden line gives an empty string.
    return m_summary->isVisibleTo(this) ? m_summary->text() : QString();
}

QString FirmwareConfirmDialog::problemText() const
{
    return m_problem->isVisibleTo(this) ? m_problem->text() : QString();
}

} // namespace rv

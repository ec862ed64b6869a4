/*
 * Builds a modal question dialog with a bold title, wrapped content text and a right-aligned
 * reject/accept button row, all in one vertical layout. The constructor creates every widget and
 * wires only the reject button; addCheckBox later inserts options just above the button row. When
 * a background colour is given, the window is frameless and translucent, and paintEvent draws the
 * rounded panel that the labels' dark text sits on.
 */
#include "ui/params/confirm_dialog.h"

#include "ui/shell/int_extension.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace rv {

ConfirmDialog::ConfirmDialog(const QString &title, const QString &content, const QString &acceptLabel,
                             const QString &rejectLabel, std::optional<QColor> background, QWidget *parent)
    : QDialog(parent), m_title(title), m_content(content), m_background(background)
{
    // The dialog is deleted after it closes, so callers must not keep the pointer past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setModal(true);
    if (m_background) {
        // The panel is painted by paintEvent so its own transparency shows.
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    auto *titleLabel = new QLabel(title, this);
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(qRound(px(20)));
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    titleLabel->setObjectName(QStringLiteral("confirmTitle"));

    auto *contentLabel = new QLabel(content, this);
    contentLabel->setWordWrap(true);
    QFont contentFont = contentLabel->font();
    contentFont.setPixelSize(qRound(px(15)));
    contentLabel->setFont(contentFont);
    contentLabel->setObjectName(QStringLiteral("confirmContent"));

    if (m_background) {
        // Dark text on the light panel.
        for (QLabel *label : {titleLabel, contentLabel}) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, QColor(0x21, 0x21, 0x21));
            label->setPalette(pal);
        }
    }

    m_accept = new QPushButton(acceptLabel, this);
    m_reject = new QPushButton(rejectLabel, this);
    m_accept->setObjectName(QStringLiteral("confirmAccept"));
    m_reject->setObjectName(QStringLiteral("confirmReject"));
    // Without auto-default, neither button turns into the default one on focus, so Return does not
    // answer the question.
    m_accept->setAutoDefault(false);
    m_reject->setAutoDefault(false);
    // Escape rejects (QDialog's own behaviour): the harmless answer.
    connect(m_reject, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge, with reject on the left of accept.
    buttons->addStretch(1);
    buttons->addWidget(m_reject);
    buttons->addWidget(m_accept);

    // The layout is kept so addCheckBox can insert into it later.
    auto *layout = m_layout = new QVBoxLayout(this);
    const int margin = qRound(px(20));
    layout->setContentsMargins(margin, margin, margin, qRound(px(12)));
    layout->setSpacing(qRound(px(14)));
    layout->addWidget(titleLabel);
    layout->addWidget(contentLabel);
    layout->addLayout(buttons);
    setMinimumWidth(qRound(px(280)));
}

QCheckBox *ConfirmDialog::addCheckBox(const QString &label)
{
    auto *box = new QCheckBox(label, this);
    box->setObjectName(QStringLiteral("confirmOption"));
    // The buttons layout is always the last item, so count() - 1 puts the box just above it: with
    // title, content and buttons, count is 3 and the box goes in at 2.
    m_layout->insertWidget(m_layout->count() - 1, box);
    return box;
}

void ConfirmDialog::paintEvent(QPaintEvent *event)
{
    if (!m_background) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(*m_background);
    const double radius = px(4);
    // Corners outside the rounded rectangle stay unpainted and show through the translucent
    // window.
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

} // namespace rv

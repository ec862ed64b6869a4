/*
 * Builds the data tab as a scroll area holding three parts: a storage card with the LOG box, a
 * file card with the DataLogList, the empty label and OPEN, and a row of MAIL, SHARE and DEL.
 * Every button reads the current checks from m_files.selection() when it is clicked. Every changed
 * signal from DataLogFiles runs redraw, which sizes the file card, swaps the list and the empty
 * label, and enables the buttons. Taps go straight to DataLogFiles::toggle, so the tab keeps no
 * selection of its own. A long press opens one ConfirmDialog at a time, tracked in m_dialog.
 */
#include "ui/data/data_tab.h"

#include "paramrows/data_log_selection.h"
#include "ui/data/data_icons.h"
#include "ui/data/data_log_list.h"
#include "ui/params/confirm_dialog.h"
#include "ui/params/param_card.h"
#include "ui/shell/int_extension.h"
#include "ui/shell/toast_sink.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace rv {

const QColor DataTab::kEnabledText = Qt::white;
const QColor DataTab::kDisabledText = QColor(0x4E, 0x53, 0x5B);

namespace {

// Set on the empty label's own style sheet, which takes precedence over the card's rule for its
// labels.
const QColor kEmptyTextColour(0xF4, 0x43, 0x36); // red
const QColor kCardText(0xE6, 0xE8, 0xEB);

// Each card has the same object name, so the ID selectors in its sheet match only that frame and,
// through the child combinator, its direct QLabel children.
QFrame *card(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("dataCard"));
    // The card's own style sheet would otherwise hand its labels the application's dark text.
    frame->setStyleSheet(QStringLiteral("#dataCard { background: #232830; border-radius: %1px; }"
                                        "#dataCard > QLabel { color: %2; }")
                             .arg(qRound(px(8)))
                             .arg(kCardText.name()));
    return frame;
}

} // namespace

DataTab::DataTab(DataLogFiles &files, ToastSink &toasts, const UiContext &ui, QWidget *parent)
    : QScrollArea(parent), m_files(files), m_toasts(toasts), m_ui(ui)
{
    setObjectName(QStringLiteral("dataTab"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(thinScrollAreaStyle());

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    // The bottom margin is zero; m_bottomSpace supplies kBottomSpace below the buttons, and the
    // trailing stretch takes the rest.
    column->setContentsMargins(qRound(px(8)), qRound(px(8)), qRound(px(8)), 0);
    column->setSpacing(qRound(px(8)));
    // The cards must be built before the connects below, because m_open, m_list and m_logBox are
    // created inside them.
    column->addWidget(buildStorageCard());
    column->addWidget(buildFileCard());

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    m_mail = buildButton(DataIcon::Mail, m_ui.toLocal(QStringLiteral("邮件")));
    m_share = buildButton(DataIcon::Share, m_ui.toLocal(QStringLiteral("分享")));
    m_delete = buildButton(DataIcon::Delete, m_ui.toLocal(QStringLiteral("删除")));
    m_mail->setObjectName(QStringLiteral("dataMail"));
    m_share->setObjectName(QStringLiteral("dataShare"));
    m_delete->setObjectName(QStringLiteral("dataDelete"));
    // Spaced evenly: equal room before, between and after.
    for (QToolButton *b : {m_mail, m_share, m_delete}) {
        buttons->addStretch(1);
        buttons->addWidget(b);
    }
    // The closing stretch makes four equal gaps for three buttons.
    buttons->addStretch(1);
    column->addLayout(buttons);

    m_bottomSpace = new QWidget(body);
    m_bottomSpace->setFixedHeight(qRound(px(kBottomSpace)));
    column->addWidget(m_bottomSpace);
    // Leftover height goes to this stretch, so the cards keep their fixed heights at the top when
    // the tab is taller than its content.
    column->addStretch(1);
    setWidget(body);

    connect(m_open, &QToolButton::clicked, this, [this] {
        // The click repeats the enable rule from redraw: OPEN emits only with exactly one checked
        // file.
        const QStringList chosen = m_files.selection().selected();
        if (chosen.size() == 1)
            emit openRequested(chosen.first());
    });
    connect(m_mail, &QToolButton::clicked, this, [this] { emit mailRequested(m_files.selection().selected()); });
    connect(m_share, &QToolButton::clicked, this, [this] { emit shareRequested(m_files.selection().selected()); });
    // DEL asks nothing: the checked files are the question's answer.
    connect(m_delete, &QToolButton::clicked, this, [this] { m_files.remove(m_files.selection().selected()); });
    // The tap changes only the model; the list is restyled through the changed signal and redraw.
    connect(m_list, &DataLogList::tapped, &m_files, &DataLogFiles::toggle);
    connect(m_list, &DataLogList::longPressed, this, &DataTab::askToDelete);
    connect(&m_files, &DataLogFiles::changed, this, &DataTab::redraw);
    // Raised when DataLogFiles declines to delete a file it reports as being written; only the
    // file's name goes into the toast.
    connect(&m_files, &DataLogFiles::refusedBeingWritten, this, [this](const QString &path) {
        m_toasts.warningToast(m_ui.toLocal(QStringLiteral("正在记录的LOG文件不能删除: ")) +
                              dataLogFileName(path));
    });
    // Draws once now, since the files may already be listed before any changed signal arrives.
    redraw();
}

QFrame *DataTab::buildStorageCard()
{
    QFrame *frame = card(this);
    frame->setFixedHeight(qRound(px(kStorageCardHeight)));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(qRound(px(8)), qRound(px(8)), qRound(px(8)), qRound(px(6)));
    layout->setSpacing(qRound(px(4)));

    auto *header = new QHBoxLayout;
    header->setSpacing(qRound(px(4)));
    auto *icon = new QLabel(frame);
    const int iconSide = qRound(px(20));
    icon->setPixmap(dataIcon(DataIcon::Save).pixmap(iconSide, iconSide));
    auto *title = new QLabel(m_ui.toLocal(QStringLiteral("存储选项")), frame);
    title->setObjectName(QStringLiteral("cardTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(icon);
    header->addWidget(title, 1);
    layout->addLayout(header);

    auto *row = new QHBoxLayout;
    auto *label = new QLabel(m_ui.toLocal(QStringLiteral("指标LOG存储")), frame);
    m_logBox = new QCheckBox(frame);
    m_logBox->setObjectName(QStringLiteral("dataLogEnabled"));
    m_logBox->setCursor(Qt::PointingHandCursor);
    // `clicked` only: the page setting the box is not the user's choice.
    connect(m_logBox, &QCheckBox::clicked, this, &DataTab::logEnabledClicked);
    row->addWidget(label, 1);
    row->addWidget(m_logBox);
    layout->addLayout(row);
    layout->addStretch(1);
    return frame;
}

QFrame *DataTab::buildFileCard()
{
    // Kept because redraw switches its fixed height between the full and the empty size.
    m_fileCard = card(this);
    auto *layout = new QVBoxLayout(m_fileCard);
    layout->setContentsMargins(qRound(px(6)), qRound(px(6)), qRound(px(6)), qRound(px(6)));
    m_list = new DataLogList(m_fileCard);
    m_empty = new QLabel(m_ui.toLocal(QStringLiteral("没有LOG文件!")), m_fileCard);
    m_empty->setObjectName(QStringLiteral("dataNoFiles"));
    m_empty->setAlignment(Qt::AlignCenter);
    QFont small = m_empty->font();
    small.setPixelSize(qRound(px(12)));
    m_empty->setFont(small);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(kEmptyTextColour.name()));
    layout->addWidget(m_list, 1);
    layout->addWidget(m_empty);
    // OPEN belongs to the list it acts on: inside the card, at the foot of the list. A fourth
    // button in the row below would not fit the drawer's width, and a row of its own would push
    // that row under the page's round buttons.
    m_open = buildButton(DataIcon::Document, m_ui.toLocal(QStringLiteral("打开")));
    m_open->setObjectName(QStringLiteral("dataOpen"));
    layout->addWidget(m_open, 0, Qt::AlignHCenter);
    return m_fileCard;
}

QToolButton *DataTab::buildButton(DataIcon icon, const QString &text)
{
    auto *button = new QToolButton(this);
    button->setText(text);
    button->setIcon(dataIcon(icon, kDisabledText));
    const int side = qRound(px(18));
    button->setIconSize(QSize(side, side));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    QFont f = button->font();
    f.setPixelSize(qRound(px(13)));
    f.setBold(true);
    button->setFont(f);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none;"
                                         " padding: %3px %4px; border-radius: %5px; }"
                                         "QToolButton:disabled { color: %2; }"
                                         "QToolButton:pressed { background: rgba(255, 255, 255, 40); }")
                              .arg(kEnabledText.name(), kDisabledText.name())
                              .arg(qRound(px(6)))
                              .arg(qRound(px(4)))
                              .arg(qRound(px(4))));
    return button;
}

void DataTab::setLogEnabled(bool enabled)
{
    m_logBox->setChecked(enabled);
}

void DataTab::redraw()
{
    const DataLogSelection &selection = m_files.selection();
    const bool hasFiles = !selection.files().isEmpty();
    // For example, with no files the card shrinks to kEmptyFileCardHeight (50 design pixels) and
    // shows only the red label; with one or more it takes kFileCardHeight (450).
    m_fileCard->setFixedHeight(qRound(px(hasFiles ? kFileCardHeight : kEmptyFileCardHeight)));
    m_list->setVisible(hasFiles);
    m_open->setVisible(hasFiles);
    m_empty->setVisible(!hasFiles);
    // Runs even when the list is hidden, so an emptied folder also clears the old rows.
    m_list->showSelection(selection);
    const bool chosen = selection.hasSelection();
    // MAIL, SHARE and DEL need at least one check; OPEN, below, needs exactly one.
    for (QToolButton *b : {m_mail, m_share, m_delete})
        b->setEnabled(chosen);
    // One recording is looked at at a time.
    m_open->setEnabled(selection.selected().size() == 1);
}

void DataTab::askToDelete(const QString &path)
{
    // A second long press while a question is open is dropped; as a QPointer, m_dialog reads null
    // only after the dialog object is destroyed.
    if (m_dialog)
        return; // one question at a time
    auto *dialog = new ConfirmDialog(
        m_ui.toLocal(QStringLiteral("温馨提示")),
        m_ui.toLocal(QStringLiteral("确认删除指标LOG文件?")),
        m_ui.toLocal(QStringLiteral("是")), m_ui.toLocal(QStringLiteral("否")),
        std::nullopt, window()); // not the tab: its scroll-area style would reach the dialog's buttons
    dialog->setObjectName(QStringLiteral("dataDeleteDialog"));
    // The answer counts even if the tab is rebuilt meanwhile (a change of link): the files live
    // on in the page.
    QPointer<DataLogFiles> files(&m_files);
    // Deletion happens only through the accept button. The lambda is tied to the dialog and
    // captures the path and the guarded pointer, not this, so it still runs after the tab is gone.
    connect(dialog->acceptButton(), &QPushButton::clicked, dialog, [dialog, files, path] {
        dialog->accept();
        if (files)
            files->remove({path});
    });
    m_dialog = dialog;
    // open() shows the dialog window-modal and returns at once; the answer arrives through the
    // button's signal.
    dialog->open();
}

ConfirmDialog *DataTab::openDialog() const
{
    return m_dialog;
}

// Paths in the list's row order, which follows selection.files() as of the last redraw.
QStringList DataTab::shownFiles() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out.append(m_list->pathAt(i));
    return out;
}

} // namespace rv

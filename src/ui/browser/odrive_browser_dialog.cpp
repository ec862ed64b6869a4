#include "ui/browser/odrive_browser_dialog.h"

#include "live/odrive_browser_session.h"
#include "ui/shell/int_extension.h"
#include "ui/shell/toast_sink.h"
#include "ui/shell/wheel_focus.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace rv {

namespace {

// Choosable items near-black (black at 87 %), the others grey.
const QColor kItemColour(0, 0, 0, 222);
const QColor kDisabledItemColour(0x9E, 0x9E, 0x9E);

void fill(QComboBox *combo, const BrowserList &list)
{
    auto *model = new QStandardItemModel(combo);
    const QSize itemSize(0, qRound(px(OdriveBrowserDialog::kListHeight)));
    for (const BrowserItem &entry : list.items) {
        auto *item = new QStandardItem(entry.name);
        item->setData(entry.name, Qt::UserRole);
        item->setData(itemSize, Qt::SizeHintRole);
        // Disabled in the model, not only drawn grey: the popup then refuses the click and the
        // keyboard skips it.
        item->setEnabled(entry.selectable);
        item->setForeground(entry.selectable ? kItemColour : kDisabledItemColour);
        model->appendRow(item);
    }
    // The combo box deletes the model it owned before.
    combo->setModel(model);
    combo->setCurrentIndex(list.shown);
}

QFont textFont(QFont font)
{
    font.setPixelSize(qRound(px(16)));
    return font;
}

} // namespace

OdriveBrowserDialog::OdriveBrowserDialog(UsbWorker &worker, const UiContext &ui, ToastSink &toasts, QStringList &path,
                                         std::optional<Number> &value, QWidget *parent)
    : QDialog(parent), m_session(new OdriveBrowserSession(worker, ui, path, value, this)), m_toasts(toasts)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("odriveBrowser"));
    const QString title = ui.toLocal(QStringLiteral("ODrive参数"));
    setWindowTitle(title);
    if (parent) {
        // A panel inside the window over a dimmed page, not a window of its own: the toasts that
        // answer Enter appear in the middle of the window and must show above the browser.
        setWindowFlags(Qt::Widget);
        setGeometry(parent->rect());
        parent->installEventFilter(this);
        // A dialog that is no window is only hidden when it finishes.
        connect(this, &QDialog::finished, this, &QObject::deleteLater);
    }

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("odriveBrowserPanel"));
    // Light, like every dialog of the program, whatever the page beneath paints.
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Window, QColor(0xFA, 0xFA, 0xFA));
    m_panel->setPalette(light);
    m_panel->setAutoFillBackground(true);
    m_panel->setFrameShape(QFrame::StyledPanel);

    auto *titleLabel = new QLabel(title, m_panel);
    titleLabel->setObjectName(QStringLiteral("odriveBrowserTitle"));
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(qRound(px(20)));
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);

    m_content = new QWidget(m_panel);
    m_content->setObjectName(QStringLiteral("odriveBrowserContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_listColumn = new QVBoxLayout;
    m_listColumn->setSpacing(0);
    column->addLayout(m_listColumn);

    auto *row = new QHBoxLayout;
    row->setSpacing(qRound(px(10)));
    auto *equals = new QLabel(QStringLiteral("="), m_content);
    equals->setObjectName(QStringLiteral("odriveBrowserEquals"));
    m_field = new QLineEdit(m_content);
    m_field->setObjectName(QStringLiteral("odriveBrowserValue"));
    // A hint in digits and English for every language.
    m_field->setPlaceholderText(QStringLiteral("parameter value"));
    m_field->setFixedHeight(qRound(px(kFieldHeight)));
    m_field->setFont(textFont(m_field->font()));
    equals->setFont(textFont(equals->font()));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid grey; border-radius: 4px; padding: 0 %1px; }")
                               .arg(qRound(px(6))));
    row->addWidget(equals);
    row->addWidget(m_field, 1);
    column->addLayout(row);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(m_panel);
    const int margin = qRound(px(20));
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(qRound(px(14)));
    layout->addWidget(titleLabel);
    layout->addWidget(m_content);
    m_panel->setMinimumWidth(qRound(px(300)));

    auto *centre = new QVBoxLayout(this);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    centre->addWidget(m_panel, 0, Qt::AlignHCenter);
    centre->addStretch(1);

    // Only Enter writes: leaving the field must never send what it holds.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_session->submit(m_field->text()); });
    // Queued: a choice redraws the very drop-down whose signal is being delivered.
    connect(m_session, &OdriveBrowserSession::changed, this, &OdriveBrowserDialog::redraw, Qt::QueuedConnection);
    connect(m_session, &OdriveBrowserSession::toast, this, [this](bool success, const QString &text) {
        m_toasts.showToast(success ? ToastKind::Success : ToastKind::Error, text, ToastPosition::centre());
    });

    redraw();
    m_session->load();
}

QComboBox *OdriveBrowserDialog::newList()
{
    auto *combo = new QComboBox(m_content);
    combo->setObjectName(QStringLiteral("odriveBrowserList"));
    wheelOnlyWhenFocused(combo);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setFixedHeight(qRound(px(kListHeight)));
    // Still a list to see when it shows no name (a description of a single entry).
    combo->setMinimumWidth(qRound(px(120)));
    combo->setFont(textFont(combo->font()));
    // The style's own popup delegate ignores the items' height; this one keeps it.
    combo->setItemDelegate(new QStyledItemDelegate(combo));
    // Every drop-down asks the session by its place, so the handler finds its index at the time.
    connect(combo, &QComboBox::activated, this, [this, combo](int item) {
        for (std::size_t i = 0; i < m_lists.size(); ++i) {
            if (m_lists[i] == combo) {
                m_session->choose(static_cast<int>(i), item);
                return;
            }
        }
    });
    return combo;
}

void OdriveBrowserDialog::redraw()
{
    const OdriveBrowserModel &model = m_session->model();
    const std::vector<BrowserList> lists = model.lists();
    while (m_lists.size() > lists.size()) {
        QComboBox *extra = m_lists.back();
        m_lists.pop_back();
        extra->hide();
        extra->deleteLater();
    }
    while (m_lists.size() < lists.size()) {
        QComboBox *combo = newList();
        m_listColumn->addWidget(combo, 0, Qt::AlignLeft);
        m_lists.push_back(combo);
    }
    for (std::size_t i = 0; i < lists.size(); ++i)
        fill(m_lists[i], lists[i]);
    // Tab goes down the lists and then to the field, though the field was made first.
    QWidget *previous = nullptr;
    for (QComboBox *combo : m_lists) {
        if (previous)
            setTabOrder(previous, combo);
        previous = combo;
    }
    if (previous)
        setTabOrder(previous, m_field);

    // Outside USB, or before the device described itself, the content is an empty column.
    const bool empty = lists.empty();
    for (QWidget *w : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QComboBox *>(w) == nullptr)
            w->setVisible(!empty);
    }
    m_field->setText(model.valueText());
    m_content->setFixedHeight(empty ? 0 : qRound(px(model.contentHeight())));
    m_panel->adjustSize();
    if (isWindow())
        adjustSize();
}

bool OdriveBrowserDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isWindow())
        setGeometry(parentWidget()->rect());
    return QDialog::eventFilter(watched, event);
}

void OdriveBrowserDialog::paintEvent(QPaintEvent *event)
{
    if (!isWindow()) {
        // The page under the panel, dimmed as behind any modal dialog.
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    QDialog::paintEvent(event);
}

void OdriveBrowserDialog::mousePressEvent(QMouseEvent *event)
{
    // A tap beside the panel dismisses it, as it does for a dialog over a page.
    if (!isWindow() && !m_panel->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

} // namespace rv

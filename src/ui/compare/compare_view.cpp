/*
 * Builds and drives a full-window comparison of the motor's parameters against a chosen snapshot
 * or parameters file and the program's default table, and writes the ticked reference values back
 * to the motor. The constructor lays out the widgets, hooks the motor and restore signals, then
 * reads the motor and the source list. Every change of filter, tick, reference or motor state goes
 * into m_model and ends in fillTable, which rebuilds every row and then fits the columns and
 * enables the buttons. A write starts in startWrite, which sets m_write, and ends in onWritten and
 * then onReadBack, or in the restore's linkLost. While m_write is not None, motor reads do not
 * refresh the table and the write and source controls are disabled.
 */
#include "ui/compare/compare_view.h"

#include "common/platform_services.h"
#include "logging/debuglogger.h"
#include "motor/motor.h"
#include "motor/parameter_restore.h"
#include "motor/parameter_safeguard.h"
#include "motor/parameter_snapshots.h"
#include "protocol/motor_control_protocol.h"
#include "ui/shell/int_extension.h"
#include "ui/shell/theme.h"
#include "ui/shell/toast_sink.h"

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace rv {

using paramrows::CompareLine;

namespace {

// Opaque colour (alpha byte FF) set as the view's Window role, so the covering panel hides the
// window beneath.
const QColor kBackground = QColor::fromRgba(0xFF16191E);
const QColor kDiffers(255, 170, 0, 90);     // a value the reference would change
const QColor kRefused(230, 60, 60, 110);    // a value the link cannot carry: never written
// Tint for a default-table cell when line.defaultDiffers holds. Like the other tints it is
// translucent, so the dark background shows through.
const QColor kDefaultDiffers(90, 140, 255, 60);
// Half-transparent white, used for the defaults note and for reference cells that hold no
// comparable value.
const QColor kDimText(255, 255, 255, 120);

// Label prefix for a snapshot entry in the source list. A kind outside the three cases yields an
// empty string.
QString kindText(SnapshotKind kind, const UiContext &ui)
{
    switch (kind) {
    case SnapshotKind::Automatic:
        return ui.toLocal(QStringLiteral("自动快照"));
    case SnapshotKind::Named:
        return ui.toLocal(QStringLiteral("命名快照"));
    case SnapshotKind::BeforeUpdate:
        return ui.toLocal(QStringLiteral("升级前快照"));
    }
    return {};
}

// Read-only cell: enabled, but not selectable, editable or checkable. The tooltip repeats the text
// so an elided value can still be read whole.
QTableWidgetItem *item(const QString &text)
{
    auto *cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled);
    cell->setToolTip(text);
    return cell;
}

} // namespace

// The order of steps matters. buildLayout creates the widgets that followMotor's slots,
// refreshFromMotor and reloadSources touch. The signals are connected before the first read, so a
// read that finishes later still updates the table. m_restore is parented to the view and is
// deleted with it.
CompareView::CompareView(Motor &motor, PlatformServices &platform, ToastSink &toasts, const UiContext &ui,
                         QWidget *parent)
    : QWidget(parent),
      m_motor(motor),
      m_platform(platform),
      m_toasts(toasts),
      m_ui(ui),
      m_model(ui),
      m_restore(new ParameterRestore(motor, this))
{
    setObjectName(QStringLiteral("compareView"));
    // Closing therefore also destroys the view; the Close button relies on this.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    // The window's dark look for the table, fields and buttons too, not a white table over it.
    QPalette pal = darkPalette();
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    buildLayout();
    followMotor();
    if (parent) {
        // Covers the window and follows its size, whatever its orientation.
        parent->installEventFilter(this);
        // Starts at the parent's full rect; eventFilter keeps it there on later resizes.
        setGeometry(parent->rect());
        // Raised above the parent's other children so nothing created earlier shows through.
        raise();
    }
    // The table is filled twice at start: first with the motor side only, then with the reference
    // that reloadSources picks.
    refreshFromMotor();
    reloadSources();
}

CompareView::~CompareView() = default;

void CompareView::buildLayout()
{
    auto *title = new QLabel(local(QStringLiteral("参数对比")), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(qRound(px(18)));
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto *closeButton = new QPushButton(local(QStringLiteral("关闭")), this);
    closeButton->setObjectName(QStringLiteral("compareClose"));
    // closed() is emitted before close(), because close() deletes the view through
    // WA_DeleteOnClose.
    connect(closeButton, &QPushButton::clicked, this, [this] {
        emit closed();
        close();
    });
    auto *head = new QHBoxLayout;
    head->addWidget(title, 1);
    head->addWidget(closeButton);

    m_sources = new QComboBox(this);
    // Together with the minimum contents length of 12, the box stays at least twelve characters
    // wide however long the snapshot labels grow.
    m_sources->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_sources->setMinimumContentsLength(12);
    // activated fires only on a user choice, not on setCurrentIndex, so the selections made in
    // code by listSources and setReferencePath do not re-enter here.
    connect(m_sources, &QComboBox::activated, this, [this](int index) {
        setReferencePath(m_sources->itemData(index).toString());
    });
    m_openFile = new QPushButton(local(QStringLiteral("打开文件…")), this);
    connect(m_openFile, &QPushButton::clicked, this, &CompareView::pickFile);
    auto *source = new QHBoxLayout;
    source->addWidget(m_sources, 1);
    source->addWidget(m_openFile);

    m_sourceNote = new QLabel(this);
    m_sourceNote->setWordWrap(true);
    auto *defaultsNote = new QLabel(local(QStringLiteral("默认表仅供对比，从不应用；出厂值请用重置。")), this);
    defaultsNote->setWordWrap(true);
    QPalette dim = defaultsNote->palette();
    dim.setColor(QPalette::WindowText, kDimText);
    defaultsNote->setPalette(dim);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(local(QStringLiteral("搜索参数")));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_model.setSearch(text);
        fillTable();
    });
    m_onlyDifferences = new QCheckBox(local(QStringLiteral("仅显示差异")), this);
    // clicked carries the new checked state and, unlike toggled, fires only on user interaction.
    connect(m_onlyDifferences, &QCheckBox::clicked, this, [this](bool on) {
        m_model.setOnlyDifferences(on);
        fillTable();
    });
    auto *filter = new QHBoxLayout;
    filter->addWidget(m_search, 1);
    filter->addWidget(m_onlyDifferences);

    // Column order comes from the Column enum; the header labels below must follow the same order.
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setHorizontalHeaderLabels({local(QStringLiteral("参数")), local(QStringLiteral("单位")),
                                        local(QStringLiteral("电机当前值")), local(QStringLiteral("快照/文件")),
                                        local(QStringLiteral("默认表"))});
    m_table->verticalHeader()->hide();
    // The style draws a tick box with an outline a shade darker than the window: invisible on
    // this dark grey. The ticks are the point of the view, so they get a light outline.
    m_table->setPalette(palette());
    m_table->setStyleSheet(QStringLiteral(
        "QTableView::indicator { width: 14px; height: 14px; border-radius: 2px;"
        " border: 1px solid rgba(255, 255, 255, 170); background: transparent; }"
        "QTableView::indicator:checked { background: #2F90FF; border-color: #2F90FF; }"));
    // With no selection and no editing, the only way to interact with a cell is the check box in
    // the name column.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setWordWrap(false);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The name takes what is left and elides; the values keep their width, and on a narrow
    // window the table scrolls sideways rather than cutting numbers.
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(qRound(px(30)));
    header->setTextElideMode(Qt::ElideRight);
    // Resizes of the viewport refit the columns in eventFilter, because the room left for the name
    // column depends on the viewport's width.
    m_table->viewport()->installEventFilter(this);
    // Only tick changes in the name column count. Every setItem and setCheckState inside fillTable
    // also emits itemChanged, and m_filling screens those out. The id comes from the UserRole data
    // set in fillTable. The table is then rebuilt so that the filter and buttons follow the new
    // tick.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *changed) {
        if (m_filling || changed->column() != NameColumn)
            return;
        const int id = changed->data(Qt::UserRole).toInt();
        m_model.setTicked(id, changed->checkState() == Qt::Checked);
        fillTable();
    });

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("compareStatus"));
    m_status->setWordWrap(true);

    m_selectDiffering = new QPushButton(local(QStringLiteral("选择差异项")), this);
    connect(m_selectDiffering, &QPushButton::clicked, this, [this] {
        // Ticks every differing row the model allows. The ids it returns stay unticked and are
        // named in the status as per-motor parameters; an empty list clears the status.
        const QList<int> leftOut = m_model.tickAllDiffering();
        fillTable();
        setStatus(leftOut.isEmpty() ? QString() : local(QStringLiteral("属于单台电机，需逐个勾选: ")) + names(leftOut));
    });
    m_clear = new QPushButton(local(QStringLiteral("清除选择")), this);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_model.clearTicks();
        fillTable();
    });
    m_apply = new QPushButton(local(QStringLiteral("应用所选")), this);
    m_apply->setObjectName(QStringLiteral("compareApply"));
    connect(m_apply, &QPushButton::clicked, this, &CompareView::applySelected);
    m_undo = new QPushButton(local(QStringLiteral("撤销")), this);
    m_undo->setObjectName(QStringLiteral("compareUndo"));
    connect(m_undo, &QPushButton::clicked, this, &CompareView::undoLast);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_selectDiffering, m_clear, m_apply, m_undo})
        buttons->addWidget(b);

    // Layout from top to bottom: title bar, source row, source note, defaults note, filter row,
    // table taking the spare height, status line, buttons.
    auto *layout = new QVBoxLayout(this);
    const int margin = qRound(px(12));
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(qRound(px(6)));
    layout->addLayout(head);
    layout->addLayout(source);
    layout->addWidget(m_sourceNote);
    layout->addWidget(defaultsNote);
    layout->addLayout(filter);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
}

void CompareView::followMotor()
{
    // During a write, reads are ignored here. onReadBack does the refresh once the restore reports
    // its read-back, so the table waits for the finished write.
    connect(&m_motor, &Motor::parametersRead, this, [this] {
        if (m_write == Write::None)
            refreshFromMotor();
    });
    connect(&m_motor, &Motor::linkChanged, this, [this] {
        // An undo belongs to the motor it was written to; after a loss another may answer.
        if (!m_motor.isConnected())
            m_model.clearUndo();
        refreshFromMotor();
        showSourceNote();
    });
    // The motor's identification may arrive after the view opened: until then the note would
    // call the file another motor's.
    connect(&m_motor, &Motor::identificationRead, this, &CompareView::showSourceNote);
    connect(m_restore, &ParameterRestore::written, this, &CompareView::onWritten);
    connect(m_restore, &ParameterRestore::readBack, this, &CompareView::onReadBack);
    // A lost link ends the write at once. The state returns to None before refreshFromMotor so
    // that updateButtons re-enables the controls, and writeEnded is emitted as it is for a normal
    // end.
    connect(m_restore, &ParameterRestore::linkLost, this, [this] {
        m_write = Write::None;
        setStatus(local(QStringLiteral("连接断开，写入未完成")), true);
        refreshFromMotor();
        emit writeEnded();
    });
}

// Rebuilds the combo box with its signals blocked, so clearing and re-adding items emits nothing.
// The blocker lasts to the end of the method.
void CompareView::listSources()
{
    const QString documents = m_platform.documentsPath();
    QSignalBlocker blocker(m_sources);
    m_sources->clear();
    // The exported file sits at a fixed path under the documents folder and is listed only when it
    // exists as a file.
    const QString exported = documents + QStringLiteral("/Rotavisor/parameters.json");
    for (const SnapshotInfo &info : ParameterSnapshots(documents).list()) {
        const QString when = info.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QString label = kindText(info.kind, m_ui) + QStringLiteral(" · ") + when;
        // An automatic snapshot shows its reason when it has one, for example "<kind> · <time> ·
        // apply". Named and pre-update snapshots, and automatic ones without a reason, show their
        // name.
        if (info.kind != SnapshotKind::Automatic || info.reason.isEmpty())
            label += QStringLiteral(" · ") + info.name;
        else
            label += QStringLiteral(" · ") + info.reason;
        m_sources->addItem(label, info.path);
    }
    if (QFileInfo(exported).isFile())
        m_sources->addItem(local(QStringLiteral("导出的参数文件")) + QStringLiteral(" · parameters.json"), exported);
    // A file opened from elsewhere stays in the list while it is the reference.
    if (!m_referencePath.isEmpty() && m_sources->findData(m_referencePath) < 0)
        m_sources->addItem(QFileInfo(m_referencePath).fileName(), m_referencePath);
    // With no reference, the current index stays where the first addItem put it, which is index 0.
    // reloadSources relies on that.
    if (!m_referencePath.isEmpty())
        m_sources->setCurrentIndex(m_sources->findData(m_referencePath));
}

void CompareView::reloadSources()
{
    listSources();
    // With no snapshot and no exported file, the reference is dropped, so the reference cells fall
    // to the model's no-reference state.
    if (m_sources->count() == 0) {
        m_model.clearReference();
        m_referencePath.clear();
        m_sourceNote->setText(local(QStringLiteral("没有可对比的快照或文件")));
        fillTable();
        return;
    }
    // std::max guards against a current index of -1; because the count is non-zero, the first
    // entry is used in that case.
    setReferencePath(m_sources->itemData(std::max(0, m_sources->currentIndex())).toString());
}

bool CompareView::setReferencePath(const QString &path)
{
    QString error;
    const std::optional<ParameterSet> file = readParameterFile(path, &error);
    if (!file) {
        setStatus(local(QStringLiteral("无法读取文件: ")) + error, true);
        return false;
    }
    m_referencePath = path;
    // A path picked through the file dialog is added to the box under its file name. listSources
    // keeps it there while it stays the reference.
    if (m_sources->findData(path) < 0)
        m_sources->addItem(QFileInfo(path).fileName(), path);
    {
        // The signals are blocked so this selection made in code does not emit. The scope ends the
        // block before the model and the table are updated.
        QSignalBlocker blocker(m_sources);
        m_sources->setCurrentIndex(m_sources->findData(path));
    }
    m_model.setReference(*file);
    DebugLogger::i(QStringLiteral("Compare view: comparing with ") + path);
    showSourceNote();
    // Clears any earlier message, including one left by a failed read.
    setStatus({});
    fillTable();
    return true;
}

QString CompareView::sourceNoteText() const
{
    return m_sourceNote->text();
}

void CompareView::showSourceNote()
{
    if (m_referencePath.isEmpty())
        return;
    // Where the values came from: another motor or firmware is said, and compared by id.
    const std::optional<SnapshotInfo> info = ParameterSnapshots(m_platform.documentsPath()).find(m_referencePath);
    // A file that is not a known snapshot has no recorded source and is shown by its path. A
    // snapshot whose source matches this motor gives an empty difference and is shown by its path
    // too.
    const QString difference =
        info ? sourceDifference(info->source(), snapshotSourceOf(m_motor)) : QString();
    m_sourceNote->setText(difference.isEmpty() ? QDir::toNativeSeparators(m_referencePath)
                                               : local(QStringLiteral("来源不同，按参数编号对比: ")) + difference);
}

void CompareView::refreshFromMotor()
{
    paramrows::CompareMotor motor;
    // usbMode is set in every case; motor.read stays empty unless the condition below holds.
    motor.usbMode = m_motor.mcp().usbMode();
    // The motor's last complete read of this link, never the edited set; before one, nothing.
    if (m_motor.isConnected() && m_motor.parametersReadOnThisLink())
        motor.read = m_motor.retrievedParameters();
    m_model.setMotor(motor);
    fillTable();
}

void CompareView::fillTable()
{
    // m_filling covers the whole rebuild, so the itemChanged slot ignores the cells created here.
    m_filling = true;
    const QList<int> ids = m_model.visibleIds();
    // The scroll position is saved before setRowCount and restored afterwards, so a tick or a
    // filter change does not jump the view to the top. With fewer rows, the scroll bar clamps the
    // value.
    const int scroll = m_table->verticalScrollBar() ? m_table->verticalScrollBar()->value() : 0;
    // Rows are reused by index, and every cell is replaced with setItem, which deletes the old
    // item.
    m_table->setRowCount(static_cast<int>(ids.size()));
    int r = 0;
    for (int id : ids) {
        const CompareLine &line = *m_model.row(id);
        auto *name = new QTableWidgetItem(line.name);
        // The id is stored in UserRole so that itemChanged and tableRowOf can map a row back to
        // its parameter.
        name->setData(Qt::UserRole, id);
        // The tooltip reads "id 7" when there is no key, or "key · id 7" when there is one.
        QString tip = line.key.isEmpty() ? QStringLiteral("id %1").arg(id) : QStringLiteral("%1 · id %2").arg(line.key).arg(id);
        // Only tickable lines get a check box; the others cannot be chosen from the table.
        if (line.tickable()) {
            name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            name->setCheckState(line.ticked ? Qt::Checked : Qt::Unchecked);
        } else {
            name->setFlags(Qt::ItemIsEnabled);
        }
        // Per-motor parameters are shown in italics, and their tooltip says they can only be
        // ticked one by one. This matches the ids that tickAllDiffering leaves out.
        if (line.perMotor) {
            QFont italic = name->font();
            italic.setItalic(true);
            name->setFont(italic);
            tip += QLatin1Char('\n') + local(QStringLiteral("属于单台电机：只能逐个勾选"));
        }
        name->setToolTip(tip);
        m_table->setItem(r, NameColumn, name);
        m_table->setItem(r, UnitColumn, item(line.unit));
        m_table->setItem(r, MotorColumn, item(paramrows::compareValueText(line.motor)));

        QTableWidgetItem *reference = nullptr;
        // The reference cell follows the compare state. Equal values are plain and differing
        // values are tinted. A value out of range is marked and tinted red and never written. A
        // parameter not on this link is dimmed, with the file's value only in the tooltip.
        switch (line.state) {
        case CompareState::Same:
            reference = item(paramrows::compareValueText(line.reference));
            break;
        case CompareState::Differ:
            reference = item(paramrows::compareValueText(line.reference));
            reference->setBackground(kDiffers);
            break;
        case CompareState::OutOfRange:
            reference = item(paramrows::compareValueText(line.reference) + QStringLiteral(" ⚠"));
            reference->setBackground(kRefused);
            reference->setToolTip(local(QStringLiteral("超出该连接的数值范围，不会写入")));
            break;
        case CompareState::NotOnThisLink:
            reference = item(local(QStringLiteral("不在此连接上")));
            reference->setForeground(kDimText);
            reference->setToolTip(paramrows::compareValueText(line.reference));
            break;
        case CompareState::MissingInFile:
            // With no reference loaded, the cell stays empty rather than saying that the file
            // lacks the value.
            reference = item(m_model.hasReference() ? local(QStringLiteral("文件中没有")) : QString());
            reference->setForeground(kDimText);
            break;
        }
        m_table->setItem(r, ReferenceColumn, reference);
        QTableWidgetItem *defaults = item(paramrows::compareValueText(line.defaultValue));
        if (line.defaultDiffers)
            defaults->setBackground(kDefaultDiffers);
        m_table->setItem(r, DefaultColumn, defaults);
        ++r;
    }
    if (m_table->verticalScrollBar())
        m_table->verticalScrollBar()->setValue(scroll);
    m_filling = false;
    // Columns are fitted after the rows are in, so their widths reflect the new contents.
    fitColumns();
    updateButtons();
}

void CompareView::updateButtons()
{
    // During a write, every control that could start another write or change the reference is
    // disabled. Search, the differences filter and ticking stay live.
    const bool idle = m_write == Write::None;
    m_apply->setEnabled(idle && !m_model.tickedIds().isEmpty());
    m_undo->setEnabled(idle && m_model.canUndo());
    m_selectDiffering->setEnabled(idle);
    m_clear->setEnabled(idle && !m_model.tickedIds().isEmpty());
    m_sources->setEnabled(idle);
    m_openFile->setEnabled(idle);
}

void CompareView::setStatus(const QString &text, bool warning)
{
    m_status->setText(text);
    QPalette pal = m_status->palette();
    // Warnings use light red and other text white. An empty text hides the label so it takes no
    // space.
    pal.setColor(QPalette::WindowText, warning ? QColor(255, 140, 120) : QColor(Qt::white));
    m_status->setPalette(pal);
    m_status->setVisible(!text.isEmpty());
}

QString CompareView::statusText() const
{
    return m_status->text();
}

int CompareView::tableRowOf(int id) const
{
    // Linear scan over the visible rows only, so an id hidden by search or by only-differences
    // gives -1.
    for (int r = 0; r < m_table->rowCount(); ++r)
        if (m_table->item(r, NameColumn) && m_table->item(r, NameColumn)->data(Qt::UserRole).toInt() == id)
            return r;
    return -1;
}

bool CompareView::busy() const
{
    return m_write != Write::None;
}

void CompareView::pickFile()
{
    // The picker answers asynchronously. The QPointer drops the answer if the view was deleted in
    // the meantime, and a cancelled pick with no path does nothing.
    QPointer<CompareView> self(this);
    m_platform.pickFile(local(QStringLiteral("打开文件…")), {QStringLiteral("json")},
                        [self](std::optional<QString> path) {
                            if (self && path)
                                self->setReferencePath(*path);
                        });
}

QString CompareView::names(const QList<int> &ids) const
{
    QStringList out;
    for (int id : ids) {
        const CompareLine *line = m_model.row(id);
        // An id the model does not know falls back to its number.
        out << (line ? line->name : QString::number(id));
    }
    return out.join(QStringLiteral(", "));
}

bool CompareView::refuseWithUnsentEdits()
{
    // A write carries every edit of the page's set; one typed on the parameters page and not
    // sent would go out with the chosen values, unasked.
    const QList<int> unsent = m_model.unsentEdits(m_motor.parameters());
    if (unsent.isEmpty())
        return false;
    const QString text = local(QStringLiteral("参数页上有未同步的修改，请先同步: ")) + names(unsent);
    // The warning is shown both in the status and as a toast, and the caller then starts no write.
    setStatus(text, true);
    m_toasts.warningToast(text);
    return true;
}

void CompareView::applySelected()
{
    if (!refuseWithUnsentEdits())
        startWrite(Write::Apply, m_model.applyRequest());
}

void CompareView::undoLast()
{
    if (!refuseWithUnsentEdits())
        startWrite(Write::Undo, m_model.undoRequest());
}

bool CompareView::startWrite(Write kind, const std::vector<ParameterDifference> &request)
{
    // An empty request, or a write already running, starts nothing and leaves the status as it
    // was.
    if (request.empty() || m_write != Write::None)
        return false;
    // The request is kept for onWritten, which passes it to the model when an Apply succeeds.
    m_request = request;
    m_write = kind;
    // The restore keeps an automatic snapshot of the motor before it writes.
    m_restore->setSnapshotReason(QStringLiteral("apply"));
    // On refusal the state is rolled back before the status and the buttons are updated.
    if (!m_restore->start(request)) {
        m_write = Write::None;
        setStatus(local(QStringLiteral("无法写入：电机未连接或参数尚未读取")), true);
        updateButtons();
        return false;
    }
    QList<int> ids;
    for (const ParameterDifference &d : request)
        ids << d.id;
    // Logs, for example, "compare view apply: ids 3,17", with the ids in request order.
    DebugLogger::i(QStringLiteral("compare view %1: ids %2")
                       .arg(kind == Write::Apply ? QStringLiteral("apply") : QStringLiteral("undo"),
                            [&] {
                                QStringList t;
                                for (int id : ids)
                                    t << QString::number(id);
                                return t.join(QLatin1Char(','));
                            }()));
    setStatus(local(QStringLiteral("正在写入…")));
    updateButtons();
    return true;
}

// First of the two steps that end a write. Status 0 records the outcome in the model: Apply passes
// the request and the restore's wanted values, while Undo clears the undo. It keeps m_write set
// until onReadBack; any other status, or none, ends the write here.
void CompareView::onWritten(std::optional<int> status)
{
    // Signals that arrive when no write of this view is running, for example after linkLost ended
    // it, are ignored.
    if (m_write == Write::None)
        return;
    if (!status || *status != 0) {
        m_write = Write::None;
        setStatus(local(QStringLiteral("写入未完成，未应用任何值")), true);
        refreshFromMotor();
        emit writeEnded();
        return;
    }
    if (m_write == Write::Apply)
        m_model.applied(m_request, m_restore->wanted());
    else
        m_model.clearUndo();
}

void CompareView::onReadBack()
{
    if (m_write == Write::None)
        return;
    // The kind is saved before m_write is reset: refreshFromMotor and the buttons need the idle
    // state, while the message still needs the kind.
    const Write done = m_write;
    m_write = Write::None;
    refreshFromMotor();
    // The write kept a snapshot of the motor first: it is in the list now.
    listSources();
    QList<int> refused;
    for (const ParameterRestore::Refused &r : m_restore->refused())
        refused << r.id;
    QList<int> kept;
    // kept holds every wanted id the motor did not refuse. For example, with wanted {3, 9, 12} and
    // 9 refused, 3 and 12 are reported as written and 9 as not kept.
    for (const auto &[id, value] : m_restore->wanted()) {
        Q_UNUSED(value);
        if (!refused.contains(id))
            kept << id;
    }
    QString text = local(done == Write::Apply ? QStringLiteral("已写入并读回: ") : QStringLiteral("已撤销并读回: "))
                   + names(kept);
    if (!refused.isEmpty())
        text += QLatin1Char('\n') + local(QStringLiteral("电机未保留: ")) + names(refused);
    // Any refused id turns the status into a warning.
    setStatus(text, !refused.isEmpty());
    emit writeEnded();
}

void CompareView::fitColumns()
{
    // Values keep their width up to a cap (a widened float32 is long; its cell elides and its
    // tooltip has it whole); the name takes what is left, never less than a readable width, and
    // a window too narrow for that scrolls sideways.
    const auto contents = [this](int column) {
        // Starts from the header's size hint; the width of each cell's text plus a small padding
        // can raise it.
        int w = m_table->horizontalHeader()->sectionSizeHint(column);
        for (int r = 0; r < m_table->rowCount(); ++r)
            if (const QTableWidgetItem *cell = m_table->item(r, column))
                w = std::max(w, m_table->fontMetrics().horizontalAdvance(cell->text()) + qRound(px(14)));
        return w;
    };
    int used = 0;
    for (const auto &[column, cap] : {std::pair{UnitColumn, 48}, std::pair{MotorColumn, 92},
                                      std::pair{ReferenceColumn, 92}, std::pair{DefaultColumn, 76}}) {
        // Each value column takes its content width up to its cap: a motor column whose content is
        // wider than px(92) is cut to px(92) and its cells elide.
        const int w = std::min(contents(column), qRound(px(cap)));
        m_table->setColumnWidth(column, w);
        used += w;
    }
    // The name column gets the viewport width that is left, or px(110) if that is more. In the
    // second case the total width exceeds the viewport and the horizontal scroll bar appears.
    const int room = m_table->viewport()->width() - used;
    m_table->setColumnWidth(NameColumn, std::max(qRound(px(110)), room));
}

bool CompareView::eventFilter(QObject *watched, QEvent *event)
{
    // Two resizes are handled here: the table viewport's refits the columns, and the parent's
    // keeps the view covering it. The event is always passed on to the base class.
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace rv

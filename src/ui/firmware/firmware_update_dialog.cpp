/*
 * Shows a FirmwareUpdateRun as it proceeds: one label per step in kSteps, marked done, current,
 * pending or failed, plus a progress bar, the figures and the outcome. Once the run has a
 * FirmwareAfterUpdate, it adds the version check, the parameter comparison table and Restore.
 * Every changed signal redraws the whole view through showRun and showAfter, which read only the
 * run's state. The text accessors report only lines visible within the dialog. Escape and the
 * close box are refused while the run is running.
 */
#include "ui/firmware/firmware_update_dialog.h"

#include "live/firmware_after_update.h"
#include "live/firmware_update_run.h"
#include "ui/shell/int_extension.h"

#include <QFileInfo>

#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace rv {

namespace {

// The steps a window update goes through, in order; the read-back row shows only when the
// update verifies.
const FirmwareStep kSteps[] = {FirmwareStep::CheckingFile, FirmwareStep::EnteringBootloader, FirmwareStep::Erasing,
                               FirmwareStep::Writing,      FirmwareStep::Verifying,          FirmwareStep::Restarting};

// Shared by the step marks, the outcome and the after-update lines.
const QColor kDone(0x4C, 0xAF, 0x50);
const QColor kCurrent(0x21, 0x96, 0xF3);
const QColor kPending(0x9E, 0x9E, 0x9E);
const QColor kFailed(0xF4, 0x43, 0x36);
const QColor kWarning(0xFF, 0x98, 0x00);

// Colours the text through the palette's WindowText, the role QLabel paints its text with.
void colour(QLabel *label, const QColor &c)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, c);
    label->setPalette(pal);
}

QLabel *sized(QLabel *label, int designPx, bool bold = false)
{
    QFont font = label->font();
    font.setPixelSize(qRound(px(designPx)));
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// Gives a step's index in kSteps, or -1 for a step outside it such as Succeeded; with -1,
// showRun's loop marks every row pending unless the run ended without failure.
int orderOf(FirmwareStep step)
{
    for (int i = 0; i < static_cast<int>(std::size(kSteps)); ++i)
        if (kSteps[i] == step)
            return i;
    return -1;
}

} // namespace

FirmwareUpdateDialog::FirmwareUpdateDialog(FirmwareUpdateRun &run, const UiContext &ui, QWidget *parent)
    : QDialog(parent), m_run(&run), m_ui(ui)
{
    setObjectName(QStringLiteral("firmwareUpdateDialog"));
    setWindowTitle(ui.pick("固件升级", "Firmware update"));
    setModal(false); // the gauges stay in view; UPDATE and the link rows are locked instead
    setMinimumWidth(qRound(px(380)));

    auto *title = sized(new QLabel(windowTitle(), this), 18, true);
    m_file = sized(new QLabel(this), 13);
    m_file->setObjectName(QStringLiteral("firmwareFile"));
    m_file->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *steps = new QVBoxLayout;
    steps->setSpacing(qRound(px(4)));
    // One label per kSteps entry, in the same order, so m_steps[i] and kSteps[i] always name the
    // same step.
    for (FirmwareStep step : kSteps) {
        auto *label = sized(new QLabel(firmware_text::stepName(step, ui), this), 14);
        m_steps.append(label);
        steps->addWidget(label);
    }

    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(qRound(px(8)));
    m_figures = sized(new QLabel(this), 13);
    m_figures->setObjectName(QStringLiteral("firmwareFigures"));
    m_figures->setWordWrap(true);
    m_outcome = sized(new QLabel(this), 14, true);
    m_outcome->setObjectName(QStringLiteral("firmwareOutcome"));
    m_outcome->setWordWrap(true);

    m_retry = new QPushButton(ui.pick("重新写入", "Write again"), this);
    m_retry->setObjectName(QStringLiteral("firmwareRetry"));
    m_retry->setToolTip(ui.pick("电路板仍在引导程序中：不经电机连接直接写入同一固件",
                                "The board still waits in its bootloader: write the same image to it without a "
                                "motor link"));
    m_close = new QPushButton(ui.pick("关闭", "Close"), this);
    m_close->setObjectName(QStringLiteral("firmwareClose"));
    for (QPushButton *b : {m_retry, m_close})
        b->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // Retry only signals out; the dialog does not restart anything itself.
    connect(m_retry, &QPushButton::clicked, this, &FirmwareUpdateDialog::retryRequested);

    // After the restart: the firmware version against before, and the parameters against the
    // file saved before the update.
    m_version = sized(new QLabel(this), 14, true);
    m_version->setObjectName(QStringLiteral("firmwareVersion"));
    m_version->setWordWrap(true);
    m_parameters = sized(new QLabel(this), 13);
    m_parameters->setObjectName(QStringLiteral("firmwareParameters"));
    m_parameters->setWordWrap(true);
    m_parameters->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_differences = new QTableWidget(0, 3, this);
    m_differences->setObjectName(QStringLiteral("firmwareDifferences"));
    m_differences->setHorizontalHeaderLabels(firmware_text::differenceHeads(ui));
    m_differences->verticalHeader()->setVisible(false);
    m_differences->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_differences->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_differences->setSelectionMode(QAbstractItemView::NoSelection);
    m_restoreLine = sized(new QLabel(this), 13);
    m_restoreLine->setObjectName(QStringLiteral("firmwareRestoreLine"));
    m_restoreLine->setWordWrap(true);
    m_restore = new QPushButton(firmware_text::restoreLabel(ui), this);
    m_restore->setObjectName(QStringLiteral("firmwareRestore"));
    m_restore->setAutoDefault(false);
    // Acts on the run's FirmwareAfterUpdate, if there is one yet; showAfter disables the button
    // while a restore is under way.
    connect(m_restore, &QPushButton::clicked, this, [this] {
        if (m_run && m_run->after())
            m_run->after()->restore();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_restore);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    const int margin = qRound(px(20));
    layout->setContentsMargins(margin, margin, margin, qRound(px(14)));
    layout->setSpacing(qRound(px(10)));
    layout->addWidget(title);
    layout->addWidget(m_file);
    layout->addLayout(steps);
    layout->addWidget(m_bar);
    layout->addWidget(m_figures);
    layout->addWidget(m_outcome);
    layout->addWidget(m_version);
    layout->addWidget(m_parameters);
    layout->addWidget(m_differences);
    layout->addWidget(m_restoreLine);
    layout->addLayout(buttons);

    // showRun is also called once here, so the first view is drawn before any change arrives.
    connect(&run, &FirmwareUpdateRun::changed, this, &FirmwareUpdateDialog::showRun);
    showRun();
}

void FirmwareUpdateDialog::reject()
{
    // Escape or the window's close box: only once the update has ended.
    if (m_run && m_run->running())
        return;
    QDialog::reject();
}

void FirmwareUpdateDialog::showRun()
{
    if (!m_run)
        return;
    const FirmwareProgress &p = m_run->progress();
    const QFileInfo file(m_run->path());
    // For example, a 65536-byte image in recovery reads "name.bin  (65536 B)  → board in its
    // bootloader".
    QString fileText = file.fileName();
    if (p.bytesTotal > 0)
        fileText += QStringLiteral("  (%1 B)").arg(p.bytesTotal);
    if (m_run->recovering())
        fileText += m_ui.pick("  → 引导程序中的电路板", "  → board in its bootloader");
    m_file->setText(fileText);
    m_file->setToolTip(m_run->path());

    const bool ended = m_run->ended();
    // Any end other than Succeeded counts as failed, WrittenNotRestarted included; that step only
    // gets the warning colour.
    const bool failed = ended && p.step != FirmwareStep::Succeeded;
    // Once the run has ended, the last step it worked on marks where it stopped; before that, the
    // current step does.
    const int current = orderOf(ended ? m_run->lastWorkingStep() : p.step);
    for (int i = 0; i < m_steps.size(); ++i) {
        QString mark;
        QColor c;
        // Say the run is on Writing (index 3): rows 0 to 2 get ✓, row 3 gets ▶, and rows 4 and 5
        // get ·. If the run then fails with Writing as its last step, row 3 turns to ✗; an ended
        // success marks every row ✓.
        if (i < current || (ended && !failed)) {
            mark = QStringLiteral("✓ ");
            c = kDone;
        } else if (i == current) {
            mark = failed ? QStringLiteral("✗ ") : QStringLiteral("▶ ");
            c = failed ? (p.step == FirmwareStep::WrittenNotRestarted ? kWarning : kFailed) : kCurrent;
        } else {
            mark = QStringLiteral("· ");
            c = kPending;
        }
        // A recovery has no motor to ask into its bootloader.
        if (kSteps[i] == FirmwareStep::EnteringBootloader && m_run->recovering() && i < current)
            mark = QStringLiteral("– ");
        m_steps[i]->setText(mark + firmware_text::stepName(kSteps[i], m_ui));
        colour(m_steps[i], c);
        // The Verifying row is hidden unless the run verifies; every other row always shows.
        m_steps[i]->setVisible(kSteps[i] != FirmwareStep::Verifying || m_run->verifying());
    }

    // A success pins the bar at 100; otherwise the percent is rounded and clamped, so 99.6 shows
    // 100 and -3 shows 0.
    m_bar->setValue(ended && !failed ? 100 : qBound(0, qRound(p.percent), 100));
    m_figures->setText(firmware_text::figures(p, m_ui));
    m_outcome->setText(ended ? firmware_text::outcome(p, m_run->lastWorkingStep(), m_ui) : QString());
    // A board that still reports its old firmware is no success to show in green.
    const bool oldFirmware = m_run->after() && firmware_text::versionWarns(*m_run->after());
    // A success takes the warning colour when the version check warns; a failure takes it only for
    // WrittenNotRestarted.
    colour(m_outcome, !failed ? (oldFirmware ? kWarning : kDone)
                              : (p.step == FirmwareStep::WrittenNotRestarted ? kWarning : kFailed));
    m_outcome->setVisible(ended);
    // Write again shows only while the run reports the board left in its bootloader.
    m_retry->setVisible(m_run->boardLeftInBootloader());
    // Close stays disabled for as long as reject() refuses, that is, while the run is running.
    m_close->setEnabled(!m_run->running());
    showAfter();
    // The end view adds and removes lines: follow them instead of squeezing or spreading the
    // steps, and stay over the window.
    if (isVisible() && sizeHint().height() != height()) {
        resize(width(), sizeHint().height());
        // Centred on the parent's top-level window; with no parent the dialog only changes height.
        if (QWidget *window = parentWidget() ? parentWidget()->window() : nullptr)
            move(window->geometry().center() - rect().center());
    }
}

void FirmwareUpdateDialog::showAfter()
{
    const FirmwareAfterUpdate *after = m_run->after();
    // Visibility is set before the early return, so with no FirmwareAfterUpdate every after-update
    // widget is hidden rather than left as last drawn.
    m_version->setVisible(after != nullptr);
    const QString parametersText = after ? firmware_text::parametersLine(*after, m_ui) : QString();
    m_parameters->setVisible(!parametersText.isEmpty());
    // The table and Restore show only when the parameters differ from the saved file.
    const bool differ = after && after->parameters() == FirmwareAfterUpdate::Parameters::Differ;
    m_differences->setVisible(differ);
    const QString restoreText = after ? firmware_text::restoreLine(*after, m_ui) : QString();
    m_restoreLine->setVisible(!restoreText.isEmpty());
    m_restore->setVisible(differ);
    if (!after)
        return;
    m_version->setText(firmware_text::versionLine(*after, m_ui));
    // A warning outranks Waiting: a version that warns takes the warning colour whatever its
    // state.
    colour(m_version, firmware_text::versionWarns(*after) ? kWarning
                      : after->version() == FirmwareAfterUpdate::Version::Waiting ? kPending
                                                                                   : kDone);
    m_parameters->setText(parametersText);
    colour(m_parameters, differ ? kWarning : kPending);
    m_parameters->setToolTip(after->savedFile());
    m_restoreLine->setText(restoreText);
    m_restore->setEnabled(!after->restoring());

    const auto &rows = after->differences();
    // The row count is set first, so the height loop and the fill loop below read only rows that
    // exist.
    m_differences->setRowCount(differ ? static_cast<int>(rows.size()) : 0);
    // As tall as its rows, up to five; more scroll.
    const int shown = std::min(5, m_differences->rowCount());
    int height = m_differences->horizontalHeader()->sizeHint().height() + 2 * m_differences->frameWidth();
    for (int r = 0; r < shown; ++r)
        height += m_differences->verticalHeader()->sectionSize(r) > 0 ? m_differences->verticalHeader()->sectionSize(r)
                                                                     : m_differences->verticalHeader()->defaultSectionSize();
    m_differences->setFixedHeight(height);
    for (int r = 0; differ && r < static_cast<int>(rows.size()); ++r) {
        const ParameterDifference &d = rows[static_cast<std::size_t>(r)];
        // A parameter with no known name shows its numeric id.
        const QString name = parameterName(d.id).isEmpty() ? QString::number(d.id) : parameterName(d.id);
        const QStringList cells{name, d.fileValue.toText(), d.motorValue.toText()};
        // setItem replaces any item already in the cell, so each redraw fills the rows afresh.
        for (int c = 0; c < 3; ++c)
            m_differences->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

QString FirmwareUpdateDialog::stepsText() const
{
    QStringList lines;
    // Only visible rows are listed, so the Verifying row is left out when the run does not verify.
    for (QLabel *l : m_steps)
        if (l->isVisibleTo(this))
            lines << l->text();
    return lines.join(QLatin1Char('\n'));
}

QString FirmwareUpdateDialog::figuresText() const
{
    return m_figures->text();
}

QString FirmwareUpdateDialog::outcomeText() const
{
    return m_outcome->isVisibleTo(this) ? m_outcome->text() : QString();
}

QString FirmwareUpdateDialog::versionText() const
{
    return m_version->isVisibleTo(this) ? m_version->text() : QString();
}

QString FirmwareUpdateDialog::parametersText() const
{
    return m_parameters->isVisibleTo(this) ? m_parameters->text() : QString();
}

QString FirmwareUpdateDialog::restoreText() const
{
    return m_restoreLine->isVisibleTo(this) ? m_restoreLine->text() : QString();
}

// Each row is its cells joined by '|', for example "name|1.0|2.0", and a cell with no item gives
// an empty field. A hidden table gives no rows, even if rows were set.
QStringList FirmwareUpdateDialog::differenceRows() const
{
    QStringList rows;
    if (!m_differences->isVisibleTo(this))
        return rows;
    for (int r = 0; r < m_differences->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m_differences->columnCount(); ++c)
            cells << (m_differences->item(r, c) ? m_differences->item(r, c)->text() : QString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// A value from 0 to 100, after the clamp in showRun.
int FirmwareUpdateDialog::percentShown() const
{
    return m_bar->value();
}

} // namespace rv

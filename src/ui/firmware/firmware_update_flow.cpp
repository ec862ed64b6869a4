/*
 * Drives the firmware update from the UPDATE press to the progress dialog. With the motor linked,
 * the file picker opens. With only the port or bridge open, a question first offers to write a
 * board waiting in its bootloader, and a checkbox there can set `m_romChosen` for later starts. A
 * picked file is summarised and shown in a `FirmwareConfirmDialog`, whose start request goes to
 * the shared `FirmwareUpdateRun`. On a successful start the host window gets an event filter that
 * asks before closing, `runningChanged(true)` is emitted, and the progress dialog is shown.
 * `m_question` holds either the recovery offer or the close confirmation, so only one of them is
 * open at a time.
 */
#include "ui/firmware/firmware_update_flow.h"

#include "common/platform_services.h"
#include "common/preferences.h"
#include "live/firmware_update_check.h"
#include "live/firmware_update_run.h"
#include "logging/debuglogger.h"
#include "motor/motor.h"
#include "protocol/motor_control_protocol.h"
#include "transport/serial_transport.h"
#include "transport/socket_transport.h"
#include "ui/firmware/firmware_confirm_dialog.h"
#include "ui/firmware/firmware_update_dialog.h"
#include "ui/params/confirm_dialog.h"
#include "ui/shell/toast_sink.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QPushButton>
#include <QWidget>

namespace rv {

FirmwareUpdateFlow::FirmwareUpdateFlow(Motor &motor, PlatformServices &platform, ToastSink &toasts,
                                       const UiContext &ui, QWidget *host)
    : QObject(host),
      m_motor(motor),
      m_platform(platform),
      m_toasts(toasts),
      m_ui(ui),
      m_host(host),
      m_run(new FirmwareUpdateRun(motor, this))
{
    // `runningChanged(true)` is emitted by this flow after a successful start, but `false` comes
    // from the run's own `finished`, so the page unlocks however the run ends.
    connect(m_run, &FirmwareUpdateRun::finished, this, [this] { emit runningChanged(false); });
}

FirmwareUpdateFlow::~FirmwareUpdateFlow()
{
    // `m_guarded` is a QPointer, so a window that is already gone is skipped.
    if (m_guarded)
        m_guarded->removeEventFilter(this);
}

FirmwareUpdateDialog *FirmwareUpdateFlow::dialog() const
{
    return m_dialog;
}

ConfirmDialog *FirmwareUpdateFlow::question() const
{
    return m_question;
}

bool FirmwareUpdateFlow::running() const
{
    return m_run->running();
}

void FirmwareUpdateFlow::updateRequested()
{
    if (running()) {
        showDialog(); // one update at a time: the one under way comes back into view
        return;
    }
    if (m_motor.isConnected()) {
        pickFile(false);
        return;
    }
    // `where` names the open link in the question. Serial is checked first, so it wins when both
    // report connected.
    const MotorControlProtocol &engine = m_motor.mcp();
    QString where;
    if (engine.serialConnected())
        where = m_motor.mcp().serialTransport().portName();
    else if (engine.socketConnected())
        where = m_ui.pick("网桥 ", "the bridge at ") + m_motor.mcp().socketTransport().bridgeAddress().toString();
    // Empty when neither link is open, or when the open one yields an empty name.
    if (where.isEmpty()) {
        m_toasts.errorToast(m_ui.pick("没有打开的串口或网桥，无法升级", "No serial port or network bridge is open to update through"));
        return;
    }
    // A question already on screen (this offer or the close confirmation) makes a second press do
    // nothing.
    if (m_question)
        return;
    // A board that a failed update left in its bootloader answers no motor link, but its
    // bootloader may answer on the same port or bridge.
    auto *question = new ConfirmDialog(
        m_ui.pick("电机无响应", "No motor answers"),
        m_ui.pick("%1 上没有电机响应。若上次升级失败，电路板可能仍在引导程序中等待，可直接向其写入固件。是否选择固件文件？",
            "No motor answers on %1. If a failed update left its board waiting in the bootloader, the firmware "
            "can be written to it directly. Choose a firmware file?")
            .arg(where),
        m_ui.pick("选择文件", "Choose file"), m_ui.pick("取消", "Cancel"), std::nullopt, m_host ? m_host->window() : nullptr);
    // A board started with the chip's boot pin is reached on a serial port only: the bridge
    // cannot carry the parity the chip's own bootloader wants.
    QCheckBox *rom = engine.serialConnected()
                         ? question->addCheckBox(m_ui.pick("电路板在芯片的 ROM 引导程序中", "Board in the chip's ROM bootloader"))
                         : nullptr;
    // `rom` is null on a bridge, so `m_romChosen` becomes false there. The value is kept until the
    // next accepted question, and it is read only together with `boardInBootloader`.
    connect(question->acceptButton(), &QPushButton::clicked, this, [this, question, rom] {
        m_romChosen = rom && rom->isChecked();
        question->accept();
        pickFile(true);
    });
    m_question = question;
    question->open();
}

void FirmwareUpdateFlow::pickFile(bool boardInBootloader)
{
    // The picker answers asynchronously; the QPointer drops the answer if the flow was deleted
    // meanwhile.
    QPointer<FirmwareUpdateFlow> self(this);
    // Literal title: the picker's own text, the same in both languages.
    m_platform.pickFile(QStringLiteral("Firmware File"), {QStringLiteral("hex")},
                        [self, boardInBootloader](const std::optional<QString> &path) {
                            if (self)
                                self->fileChosen(path, boardInBootloader);
                        });
}

void FirmwareUpdateFlow::fileChosen(const std::optional<QString> &path, bool boardInBootloader)
{
    // A cancelled picker gives no value; both that and an empty path end the flow silently.
    if (!path || path->isEmpty())
        return;
    confirm(*path, boardInBootloader);
}

FirmwareConfirmDialog *FirmwareUpdateFlow::confirmation() const
{
    return m_confirm;
}

void FirmwareUpdateFlow::confirm(const QString &path, bool boardInBootloader)
{
    // A newly picked file replaces any confirmation still open.
    if (m_confirm)
        m_confirm->close();
    // The file is read and checked here, before anything goes to the board: a bad one is
    // reported in the confirmation, which then has nothing to start.
    const FirmwareFileSummary summary = summariseFirmwareFile(path);
    // A refused file is only logged here; the confirmation still opens and shows the problem.
    if (!summary.ok())
        DebugLogger::w(QStringLiteral("firmware file refused: ") + summary.problem);
    // The verify checkbox starts from the preferences, and each toggle is written back at once
    // through `verifyChanged`.
    auto *dialog = new FirmwareConfirmDialog(summary, verifyAfterWriting(m_motor.prefs()), m_ui,
                                             m_host ? m_host->window() : nullptr);
    connect(dialog, &FirmwareConfirmDialog::verifyChanged, this,
            [this](bool verify) { setVerifyAfterWriting(m_motor.prefs(), verify); });
    connect(dialog, &FirmwareConfirmDialog::startRequested, this, [this, dialog, path, boardInBootloader](bool verify) {
        // A start while a run is under way is ignored and the confirmation stays open.
        if (running())
            return;
        FirmwareStartRequest request;
        request.path = path;
        request.boardInBootloader = boardInBootloader;
        // The ROM choice counts only for a board already in its bootloader; a normal update never
        // sets it.
        request.romBootloader = boardInBootloader && m_romChosen;
        request.verify = verify;
        request.documents = m_platform.documentsPath();
        request.now = QDateTime::currentDateTime();
        // An empty string means the run started; any other text is the reason nothing was sent.
        const QString problem = m_run->start(request, m_ui);
        if (!problem.isEmpty()) {
            // Nothing was sent: the dialog stays and says why.
            dialog->showProblem(problem);
            return;
        }
        dialog->accept();
        // The close guard goes in before the page is told, so the window cannot be closed unasked
        // once the link rows lock.
        guardWindow();
        emit runningChanged(true);
        showDialog();
    });
    m_confirm = dialog;
    dialog->open();
}

void FirmwareUpdateFlow::start(const QString &path, bool boardInBootloader)
{
    // This overload reports only whether a run began; false means one runs already, and that run's
    // dialog is brought up instead.
    if (!m_run->start(path, boardInBootloader, boardInBootloader && m_romChosen)) {
        DebugLogger::w(QStringLiteral("firmware update of ") + path + QStringLiteral(" not started: one runs already"));
        showDialog();
        return;
    }
    guardWindow();
    emit runningChanged(true);
    showDialog();
}

void FirmwareUpdateFlow::showDialog()
{
    // `WA_DeleteOnClose` deletes the dialog when it closes and the QPointer then clears, so the
    // next call builds a fresh dialog bound to the same run.
    if (!m_dialog) {
        auto *dialog = new FirmwareUpdateDialog(*m_run, m_ui, m_host ? m_host->window() : nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &FirmwareUpdateDialog::retryRequested, this, [this] {
            // Retry writes the run's last path towards the bootloader, and only when the run says
            // the board was left there.
            if (m_run->boardLeftInBootloader())
                start(m_run->path(), true);
        });
        m_dialog = dialog;
    }
    m_dialog->show();
    m_dialog->raise();
}

void FirmwareUpdateFlow::guardWindow()
{
    QWidget *window = m_host ? m_host->window() : nullptr;
    // No window, or the one already guarded, leaves things as they are. If the host moved to
    // another window, the filter moves with it.
    if (!window || window == m_guarded)
        return;
    if (m_guarded)
        m_guarded->removeEventFilter(this);
    m_guarded = window;
    window->installEventFilter(this);
}

bool FirmwareUpdateFlow::eventFilter(QObject *watched, QEvent *event)
{
    // Only a Close on the guarded window during a run, not yet confirmed, is swallowed. Returning
    // true keeps it from the window.
    if (watched == m_guarded && event->type() == QEvent::Close && running() && !m_closeConfirmed) {
        event->ignore();
        askBeforeClosing(m_guarded);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void FirmwareUpdateFlow::askBeforeClosing(QWidget *window)
{
    // With a question already open, the close is still refused but no second question appears.
    if (m_question)
        return;
    auto *question = new ConfirmDialog(
        m_ui.pick("固件升级进行中", "A firmware update is running"),
        m_ui.pick("现在关闭会中断升级，电路板将停留在引导程序中，直到再次写入固件。仍要关闭吗？",
            "Closing now stops it half-way: the board stays in its bootloader until the firmware is written "
            "again. Close anyway?"),
        m_ui.pick("关闭", "Close anyway"), m_ui.pick("继续升级", "Keep updating"), std::nullopt, window);
    connect(question->acceptButton(), &QPushButton::clicked, this, [this, question, window] {
        question->accept();
        // Set before `close()` so the filter lets the re-sent Close event through.
        m_closeConfirmed = true;
        if (window)
            window->close();
    });
    m_question = question;
    question->open();
}

} // namespace rv

/*
 * Adapts the motor model's UI requests to the window. Motor toast kinds are mapped onto the toast
 * sink's kinds, and a calibration request becomes a non-modal dialog that deletes itself on close.
 * Only one dialog is tracked, in m_dialog. A new request, the window's Close event and this
 * object's destructor each dismiss it first. A flag shared by each dialog's handlers lets the
 * first of its buttons, finished() or its destruction run a callback; every later one returns
 * without calling anything.
 */
#include "ui/shell/window_motor_ui.h"

#include "ui/shell/toast_sink.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace rv {

namespace {

ToastKind toToastKind(MotorToastKind kind)
{
    switch (kind) {
    case MotorToastKind::Info:
        return ToastKind::Info;
    case MotorToastKind::Success:
        return ToastKind::Success;
    case MotorToastKind::Warning:
        return ToastKind::Warning;
    case MotorToastKind::Error:
        return ToastKind::Error;
    case MotorToastKind::Short:
        return ToastKind::Short;
    }
    // This is reached only for a value outside the listed enumerators, which falls back to Info.
    return ToastKind::Info;
}

} // namespace

WindowMotorUi::WindowMotorUi(QWidget *window, ToastSink &toasts, QObject *parent)
    : QObject(parent), m_window(window), m_toasts(toasts)
{
    // Through this filter, closing the window dismisses the open dialog, so its request gets
    // onDismissed.
    if (window)
        window->installEventFilter(this);
}

WindowMotorUi::~WindowMotorUi()
{
    dismissOpenDialog();
}

void WindowMotorUi::showToast(MotorToastKind kind, const QString &text)
{
    // Passing no position lets the sink choose its default placement.
    m_toasts.showToast(toToastKind(kind), text, std::nullopt);
}

void WindowMotorUi::showLinkToast(MotorToastKind kind, const QString &text)
{
    m_toasts.showLinkToast(toToastKind(kind), text);
}

void WindowMotorUi::requestCalibrationDialog(const CalibrationDialogRequest &request)
{
    // One calibration at a time: a new request ends the old one as dismissed.
    dismissOpenDialog();

    auto *dialog = new QDialog(m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(request.title);
    dialog->setModal(false);
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(request.title, dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto *content = new QLabel(request.content, dialog);
    content->setWordWrap(true);
    layout->addWidget(content);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *stopped = new QPushButton(request.stoppedLabel, dialog);
    auto *cancel = new QPushButton(request.cancelLabel, dialog);
    stopped->setObjectName(QStringLiteral("calibrationStopped"));
    cancel->setObjectName(QStringLiteral("calibrationCancel"));
    // Neither button becomes a default, so Enter in the dialog presses neither Stopped nor Cancel.
    stopped->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(stopped);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Whatever ends the dialog first decides; everything after it finds the answer given.
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered](const std::function<void()> &callback) {
        if (*answered)
            return;
        *answered = true;
        if (callback)
            callback();
    };
    // The callback runs before close(). The finished() signal that closing emits then finds the
    // answer taken, so onDismissed is not called as well.
    connect(stopped, &QPushButton::clicked, dialog, [dialog, answer, cb = request.onStopped] {
        answer(cb);
        dialog->close();
    });
    connect(cancel, &QPushButton::clicked, dialog, [dialog, answer, cb = request.onCancelled] {
        answer(cb);
        dialog->close();
    });
    connect(dialog, &QDialog::finished, dialog, [answer, cb = request.onDismissed] { answer(cb); });
    // This covers deletion without finished(), such as a parent deleting the dialog. Because the
    // connection uses this as its context, it ends when this object is destroyed.
    connect(dialog, &QObject::destroyed, this, [answer, cb = request.onDismissed] { answer(cb); });

    m_dialog = dialog;
    // Not open(): that blocks the window, and the user must keep the STOP controls while the
    // motor spins on its own.
    dialog->show();
}

void WindowMotorUi::dismissOpenDialog()
{
    if (m_dialog) {
        QDialog *dialog = m_dialog;
        // m_dialog is cleared before reject(), so any handler reached through the dialog's signals
        // already sees no open dialog.
        m_dialog = nullptr;
        dialog->reject(); // finished() gives the dismissal; the dialog deletes itself on close
        dialog->close();
    }
}

bool WindowMotorUi::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: it passes on, so the window still closes.
    if (watched == m_window && event->type() == QEvent::Close)
        dismissOpenDialog();
    return QObject::eventFilter(watched, event);
}

} // namespace rv

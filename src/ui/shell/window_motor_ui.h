#pragma once

#include "motor/motor_ui.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

class QWidget;

namespace rv {

class ToastSink;

// The window's side of the motor model: its toasts go to the window's toast overlay, and its
// calibration dialog is a non-modal dialog over the window. The dialog calls exactly one of its
// request's callbacks: the button pressed, or `onDismissed` when it goes away any other way
// (Escape, its close button, the window closing, this object going away).
class WindowMotorUi : public QObject, public MotorUi
{
    Q_OBJECT
public:
    // `window` hosts the dialog; both it and `toasts` outlive this object or are its parents.
    WindowMotorUi(QWidget *window, ToastSink &toasts, QObject *parent = nullptr);
    ~WindowMotorUi() override;

    void showToast(MotorToastKind kind, const QString &text) override;
    void showLinkToast(MotorToastKind kind, const QString &text) override;
    void requestCalibrationDialog(const CalibrationDialogRequest &request) override;

    // The calibration dialog on screen, or null (tests).
    QDialog *calibrationDialog() const { return m_dialog; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dismissOpenDialog();

    QPointer<QWidget> m_window;
    ToastSink &m_toasts;
    QPointer<QDialog> m_dialog;
};

} // namespace rv

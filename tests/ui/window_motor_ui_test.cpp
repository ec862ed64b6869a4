// The window's side of the motor model: toasts on the overlay, and a calibration dialog that
// never blocks the window and calls exactly one of its callbacks however it ends.
#include "support/wait.h"
#include "ui/shell/toast.h"
#include "ui/shell/window_motor_ui.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace rv::test {
namespace {

// Counts how each calibration dialog ended; a total above one means more than one callback ran.
struct Answers
{
    int stopped = 0;
    int cancelled = 0;
    int dismissed = 0;
    int total() const { return stopped + cancelled + dismissed; }
};

// Builds a request whose callbacks count into a. The lambdas hold a reference, so a must outlive
// the dialog.
CalibrationDialogRequest request(Answers &a)
{
    CalibrationDialogRequest r;
    r.title = QStringLiteral("Motor calibrating...");
    r.content = QStringLiteral("Press STOPPED once the motor stands still.");
    r.stoppedLabel = QStringLiteral("STOPPED");
    r.cancelLabel = QStringLiteral("CANCEL");
    r.onStopped = [&a] { ++a.stopped; };
    r.onCancelled = [&a] { ++a.cancelled; };
    r.onDismissed = [&a] { ++a.dismissed; };
    return r;
}

// Each MotorToastKind must reach the shared MyToast as the ToastKind of the same name, with the
// text unchanged.
TEST(WindowMotorUi, toastsGoToTheWindowsOverlayByKind)
{
    QWidget window;
    window.resize(540, 900);
    MyToast toast(&window);
    WindowMotorUi ui(&window, toast);
    const std::pair<MotorToastKind, ToastKind> kinds[] = {
        {MotorToastKind::Info, ToastKind::Info},       {MotorToastKind::Success, ToastKind::Success},
        {MotorToastKind::Warning, ToastKind::Warning}, {MotorToastKind::Error, ToastKind::Error},
        {MotorToastKind::Short, ToastKind::Short},
    };
    // Each ordinary toast replaces the one before, so the check right after each call sees only
    // the newest.
    for (const auto &[motorKind, kind] : kinds) {
        ui.showToast(motorKind, QStringLiteral("电机失去连接!"));
        EXPECT_EQ(toast.kind(), kind);
        EXPECT_EQ(toast.message(), QStringLiteral("电机失去连接!"));
    }
}

// A link toast from the motor side must stay up when ordinary toasts follow at once, whether they
// come straight to the toast or through WindowMotorUi.
TEST(WindowMotorUi, theMotorsLinkToastsOutrankWhatTheWindowSaysInTheSameInstant)
{
    QWidget window;
    window.resize(540, 900);
    MyToast toast(&window);
    WindowMotorUi ui(&window, toast);
    ui.showLinkToast(MotorToastKind::Warning, QStringLiteral("Connection lost!"));
    toast.infoToast(QStringLiteral("Motor state transition from RUN to STOP")); // the indicator's
    ui.showToast(MotorToastKind::Error, QStringLiteral("Motor not connected!"));
    EXPECT_EQ(toast.message(), QStringLiteral("Connection lost!"));
    EXPECT_EQ(toast.kind(), ToastKind::Warning);
    EXPECT_EQ(toast.rank(), MyToast::Rank::Link);
}

TEST(WindowMotorUi, theCalibrationDialogCallsExactlyOneCallbackHoweverItEnds)
{
    // Each ending gets the window, the owner of the ui and the dialog. This lets it end the dialog
    // from any side: a button, a key, closing the dialog or the window, or destroying the ui.
    const std::pair<const char *, std::function<void(QWidget &, std::unique_ptr<WindowMotorUi> &, QDialog *)>> endings[] = {
        {"stopped", [](QWidget &, auto &, QDialog *d) {
             // Buttons are found by object name, so the dialog must give them exactly these names.
             QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("calibrationStopped")), Qt::LeftButton);
         }},
        {"cancel", [](QWidget &, auto &, QDialog *d) {
             QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("calibrationCancel")), Qt::LeftButton);
         }},
        {"escape", [](QWidget &, auto &, QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"closed", [](QWidget &, auto &, QDialog *d) { d->close(); }},
        {"window closes", [](QWidget &w, auto &, QDialog *) { w.close(); }},
        {"ui goes away", [](QWidget &, auto &ui, QDialog *) { ui.reset(); }},
    };
    // A fresh window, overlay and ui for every case, so no dialog carries over from the previous
    // case.
    for (const auto &[name, end] : endings) {
        SCOPED_TRACE(name);
        QWidget window;
        window.resize(540, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        MyToast toast(&window);
        auto ui = std::make_unique<WindowMotorUi>(&window, toast);
        Answers answers;
        ui->requestCalibrationDialog(request(answers));
        QDialog *dialog = ui->calibrationDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::NonModal); // the window stays usable: STOP
        EXPECT_EQ(answers.total(), 0);

        end(window, ui, dialog);
        // drainEvents lets any deferred close or deletion run before the counts are read.
        drainEvents();
        EXPECT_EQ(answers.total(), 1);
        const std::string n = name;
        // With stopped and cancelled both zero for the four other endings, their single call must
        // be onDismissed.
        EXPECT_EQ(answers.stopped, n == "stopped" ? 1 : 0);
        EXPECT_EQ(answers.cancelled, n == "cancel" ? 1 : 0);
        // Anything after the answer (the window closing later) calls nothing more.
        window.close();
        // Resetting a unique_ptr that the ui-goes-away case already emptied does nothing.
        ui.reset();
        drainEvents();
        EXPECT_EQ(answers.total(), 1);
    }
}

// A second request while a dialog is open ends the first with onDismissed and leaves the second
// waiting for its own answer.
TEST(WindowMotorUi, aNewCalibrationDialogDismissesTheOneOnScreen)
{
    QWidget window;
    window.show();
    MyToast toast(&window);
    WindowMotorUi ui(&window, toast);
    Answers first;
    Answers second;
    ui.requestCalibrationDialog(request(first));
    ui.requestCalibrationDialog(request(second));
    drainEvents();
    EXPECT_EQ(first.dismissed, 1);
    EXPECT_EQ(first.total(), 1);
    EXPECT_EQ(second.total(), 0);
    // calibrationDialog() now returns the second dialog, so STOPPED is counted in second.
    QTest::mouseClick(ui.calibrationDialog()->findChild<QPushButton *>(QStringLiteral("calibrationStopped")),
                      Qt::LeftButton);
    EXPECT_EQ(second.stopped, 1);
}

} // namespace
} // namespace rv::test

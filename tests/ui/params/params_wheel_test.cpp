// The wheel on the parameters tabs scrolls the page: a drop-down under the pointer changes only
// once the technician has clicked or tabbed into it, so scrolling past the rows stores nothing.
#include "motor/motor_harness.h"
#include "motor/parameter_set.h"
#include "support/recording_toasts.h"
#include "transport/serial_transport.h"
#include "ui/params/params_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QSpontaneKeyEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

using rv::test::MotorHarness;

namespace {

// One notch of the wheel over `w`'s centre: `down` scrolls a page towards its end. Delivered as
// one from the window system (sendEvent would mark it as the program's own): Qt passes only those
// on to the parents when the widget under the pointer leaves them.
void wheel(QWidget *w, bool down)
{
    const QPointF at = QRectF(w->rect()).center();
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(w, &event);
}

// The positions of every scroll area around `w`, innermost first.
std::vector<int> scrollPositions(QWidget *w)
{
    std::vector<int> positions;
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(p))
            positions.push_back(area->verticalScrollBar()->value());
    return positions;
}

TEST(ParamsWheel, theWheelOverAnUnfocusedDropDownScrollsThePageAndStoresNothing)
{
    MotorHarness h(false);
    rv::Motor &m = *h.motor;
    rv::test::RecordingToasts toasts;
    QWidget window;
    auto *motorTab = new rv::MotorParamsTab(m, h.prefs, toasts, &window);
    auto *driveTab = new rv::DriveTab(m, h.prefs, toasts, &window);
    auto *column = new QVBoxLayout(&window);
    column->addWidget(motorTab);
    column->addWidget(driveTab);
    window.resize(315, 500); // short enough for both tabs to scroll
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const QList<QComboBox *> boxes = window.findChildren<QComboBox *>();
    ASSERT_GE(boxes.size(), 6);
    for (QComboBox *box : boxes)
        EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus) << box->objectName().toStdString() << ": no focus by wheel";

    const rv::ParameterSet before = m.parameters();
    const auto port = h.prefs.getString(rv::SerialTransport::kSelectedDeviceKey);
    for (const char *name : {"param29", "param33", "param37", "serialPort"}) {
        SCOPED_TRACE(name);
        QComboBox *box = window.findChild<QComboBox *>(QString::fromLatin1(name));
        ASSERT_NE(box, nullptr);
        QScrollBar *page = nullptr; // the outermost
        for (QWidget *p = box->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p)) {
                area->verticalScrollBar()->setValue(0);
                area->ensureWidgetVisible(box);
                page = area->verticalScrollBar();
            }
        ASSERT_NE(page, nullptr);
        ASSERT_GT(page->maximum(), 0);
        // Towards the end of the page unless it is there already; the drop-down would have an item
        // to go to that way.
        const bool down = page->value() < page->maximum();
        box->setCurrentIndex(down ? 0 : box->count() - 1);
        const int index = box->currentIndex();
        const std::vector<int> scrolled = scrollPositions(box);

        wheel(box, down);
        EXPECT_EQ(box->currentIndex(), index);
        EXPECT_FALSE(box->hasFocus());
        EXPECT_NE(scrollPositions(box), scrolled) << "the page scrolled instead";
    }
    EXPECT_EQ(m.parameters(), before) << "nothing stored, so nothing for SYNC to send";
    EXPECT_EQ(h.prefs.getString(rv::SerialTransport::kSelectedDeviceKey), port);

    // Clicked into, a drop-down takes the wheel as usual.
    QComboBox *algorithm = window.findChild<QComboBox *>(QStringLiteral("param33"));
    algorithm->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(algorithm->hasFocus());
    algorithm->setCurrentIndex(0);
    wheel(algorithm, true);
    EXPECT_EQ(algorithm->currentIndex(), 1);
}

} // namespace

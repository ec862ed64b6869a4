// The parameters page frame over USB, against the emulated ODrive-protocol device (found on
// LD_LIBRARY_PATH like any libusb).
#include "motor/motor_harness.h"
#include "support/log_capture.h"
#include "support/recording_toasts.h"

#include "ui/params/confirm_dialog.h"
#include "ui/params/paras_action_button.h"
#include "ui/params/paras_page.h"
#include "ui/shell/toast_sink.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace rv;
using rv::test::LogCapture;
using rv::test::MotorHarness;
using rv::test::waitUntil;

namespace {

int logCount(const LogCapture &log, const QString &line)
{
    return log.count(line);
}

} // namespace

// Checks two things on one page: a negative node id is refused before anything is sent, and a
// float survives the float32 round trip as the text the user typed.
TEST(ParasPageUsb, aFloatReadBackShowsAsTypedAndAUint32FieldRefusesANegativeValue)
{
    // First in this program: the test after it leaves the emulated driver in DFU.
    MotorHarness h(false);
    // Both the connection and the motor's ready flag must hold before the page is built. The wait
    // gives up after 20000 ms.
    ASSERT_TRUE(waitUntil([&] { return h.motor->isConnected() && h.motor->ready(); }, 20000));
    test::RecordingToasts toasts;
    ParasPage page(*h.motor, h.prefs, h.platform, toasts, UiContext(false), ParasPageCallbacks{});
    page.resize(315, 800);
    page.show();
    page.pageOpened();
    // Each field is found by its object name, "param" followed by the parameter number. A missing
    // field is reported with that name.
    const auto field = [&](const char *name) {
        QLineEdit *e = page.findChild<QLineEdit *>(QString::fromLatin1(name));
        EXPECT_NE(e, nullptr) << name;
        return e;
    };
    // Selecting everything first makes the typed text replace what the field held rather than add
    // to it.
    const auto type = [&](const char *name, const QString &text) {
        QLineEdit *e = field(name);
        e->selectAll();
        QTest::keyClicks(e, text);
    };
    ParasActionButton *sync = page.syncButton();

    // The node id is a uint32 endpoint: -1 is refused by name and nothing is sent.
    type("param283", QStringLiteral("-1"));
    // The refusal names the field by its label, "ID", and sets a tooltip that gives the full
    // uint32 range.
    QTest::mouseClick(sync, Qt::LeftButton, {}, sync->rect().center());
    ASSERT_FALSE(toasts.toasts.empty());
    EXPECT_EQ(toasts.toasts.back().message, QStringLiteral("Invalid values, nothing sent: ID"));
    EXPECT_EQ(field("param283")->toolTip(), QStringLiteral("Out of range: 0 ~ 4294967295"));
    // A valid id goes back into the field so that the next sync is not refused. The value 7 is
    // then checked after it is read back.
    type("param283", QStringLiteral("7"));

    // 2.3 travels as a float32 and comes back as 2.299999952316284; the field still shows 2.3.
    type("param1", QStringLiteral("2.3"));
    // The count of "parameters" reads taken before the sync. Once it grows, the device has been
    // read again after the write.
    const int reads = h.count(QStringLiteral("parameters"));
    QTest::mouseClick(sync, Qt::LeftButton, {}, sync->rect().center());
    ASSERT_TRUE(waitUntil([&] { return h.count(QStringLiteral("parameters")) > reads && h.motor->ready(); }, 20000));
    // The retrieved value keeps the float32 rounding. The page text checked below does not.
    EXPECT_EQ(h.motor->retrievedParameters().get(1)->toText(), QStringLiteral("2.299999952316284"));
    EXPECT_EQ(*h.motor->retrievedParameters().get(283), Number::integer(7));
    // The check comes after a rebuild, so it covers what the page renders for the read-back value
    // and not only the text left from typing.
    page.refresh();
    EXPECT_EQ(field("param1")->text(), QStringLiteral("2.3"));
    EXPECT_EQ(field("param283")->text(), QStringLiteral("7"));
}

TEST(ParasPageUsb, twoTabsTheDriverVersionsAskedOncePerOpeningAndDfuOnlyAfterEnter)
{
    // English runs first and Chinese second. Only the second pass accepts the DFU question, so
    // this order matters.
    for (bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "zh" : "en");
        MotorHarness h(chinese);
        ASSERT_TRUE(waitUntil([&] { return h.motor->isConnected() && h.motor->ready(); }, 20000));
        // The two-tab layout tested here is the USB one, so the harness must have connected over
        // USB.
        ASSERT_TRUE(h.motor->mcp().usbMode());
        test::RecordingToasts toasts;
        ParasPage page(*h.motor, h.prefs, h.platform, toasts, UiContext(chinese), ParasPageCallbacks{});
        page.resize(315, 800);
        page.show();

        EXPECT_EQ(page.tabs(), (QList<ParasTab>{ParasTab::Parameters, ParasTab::Drive}));
        EXPECT_EQ(page.tabLabels(), chinese ? (QStringList{QStringLiteral("电机参数"), QStringLiteral("驱动参数")})
                                            : (QStringList{QStringLiteral("PARAMETERS"), QStringLiteral("DRIVE")}));
        // With two tabs, index 2 is out of range and the current tab stays at 0.
        page.showTab(2); // no data tab over USB
        EXPECT_EQ(page.currentTabIndex(), 0);

        // The capture starts after construction, so the counts below include only calls made from
        // this opening onward.
        LogCapture log;
        page.pageOpened();
        // The version text arrives some time after opening. Its shape is a parenthesised pair
        // separated by a slash.
        ASSERT_TRUE(waitUntil([&] { return !page.titleDetailText().isEmpty(); }));
        const QString detail = page.titleDetailText();
        EXPECT_TRUE(detail.startsWith(QLatin1Char('(')) && detail.endsWith(QLatin1Char(')')) && detail.contains(QLatin1Char('/')))
            << detail.toStdString();
        // Rebuilds of the open page use the answer already given.
        for (int i = 0; i < 5; ++i)
            page.refresh();
        // Pending events run before counting, so a second version query from the refreshes would
        // already be logged.
        rv::test::drainEvents();
        EXPECT_EQ(logCount(log, QStringLiteral("D:getHardwareVersion()")), 1);
        EXPECT_EQ(logCount(log, QStringLiteral("D:getFirmwareVersion()")), 1);
        // Closing and reopening the page asks the driver again, which raises the count to 2.
        page.pageClosed();
        page.pageOpened();
        ASSERT_TRUE(waitUntil([&] { return !page.titleDetailText().isEmpty(); }));
        EXPECT_EQ(logCount(log, QStringLiteral("D:getHardwareVersion()")), 2);

        // UPDATE asks first; CANCEL sends nothing, ENTER closes the question and then enters DFU.
        QTest::mouseClick(page.updateButton(), Qt::LeftButton, {}, page.updateButton()->rect().center());
        // A dialog is now open and nothing has been picked through the platform yet, so the click
        // only asked the question.
        ASSERT_NE(page.openDialog(), nullptr);
        EXPECT_TRUE(h.platform.picks.empty());
        // h.tr maps the Chinese source text to the pass's language, so the same check works in
        // both passes.
        EXPECT_EQ(page.openDialog()->title(), h.tr(QStringLiteral("进入DFU模式升级")));
        EXPECT_EQ(page.openDialog()->acceptButton()->text(), h.tr(QStringLiteral("进入")));
        page.openDialog()->rejectButton()->click();
        // Rejecting closes the dialog asynchronously, so the test waits for the page to drop it.
        ASSERT_TRUE(waitUntil([&] { return page.openDialog() == nullptr; }));
        EXPECT_EQ(logCount(log, QStringLiteral("D:enterDfuMode()")), 0);

        if (!chinese)
            continue; // the driver leaves for DFU once, at the end
        QTest::mouseClick(page.updateButton(), Qt::LeftButton, {}, page.updateButton()->rect().center());
        ASSERT_NE(page.openDialog(), nullptr);
        // A QPointer becomes null if the dialog is deleted once it has been accepted.
        QPointer<ConfirmDialog> dialog = page.openDialog();
        bool closedFirst = false;
        // When the dialog finishes, this records whether enterDfuMode had not yet been called.
        // That proves the question closes before DFU starts.
        QObject::connect(dialog, &QDialog::finished, [&] { closedFirst = logCount(log, QStringLiteral("D:enterDfuMode()")) == 0; });
        dialog->acceptButton()->click();
        EXPECT_TRUE(closedFirst);
        EXPECT_EQ(logCount(log, QStringLiteral("D:enterDfuMode()")), 1);
    }
}

// The ODrive browser opened from the real home page over USB, against the emulated
// ODrive-protocol device (found on LD_LIBRARY_PATH like any libusb), offscreen.
#include "ui/home/home_fixture.h"

#include "live/odrive_browser_session.h"
#include "protocol/usb_session.h"
#include "transport/usb_worker.h"
#include "ui/browser/odrive_browser_dialog.h"
#include "ui/shell/int_extension.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>

using namespace rv;
using rv::test::HomeWindow;
using rv::test::waitUntil;

namespace {

OdriveBrowserDialog *openBrowser(HomeWindow &w)
{
    EXPECT_TRUE(waitUntil([&] { return w.page->state().motor().isConnected() && w.page->state().usbMode(); }, 20000));
    EXPECT_EQ(w.page->openPage(MyHomepage::Page::Browser), QString());
    auto *dialog = w.page->findChild<OdriveBrowserDialog *>();
    EXPECT_NE(dialog, nullptr);
    if (dialog) {
        EXPECT_TRUE(waitUntil([&] { return !dialog->lists().empty(); }));
    }
    return dialog;
}

QStringList shown(const OdriveBrowserDialog &dialog)
{
    QStringList out;
    for (const QComboBox *combo : dialog.lists())
        out << combo->currentText();
    return out;
}

// Chooses `name` in the drop-down at `index` as a click in its popup would, and waits for the
// dialog to show the choice and the value read for it.
void choose(OdriveBrowserDialog &dialog, int index, const QString &name)
{
    QComboBox *combo = dialog.lists().at(static_cast<std::size_t>(index));
    const int item = combo->findText(name);
    ASSERT_GE(item, 0) << name.toStdString();
    emit combo->activated(item);
    ASSERT_TRUE(waitUntil([&] {
        // The redraw after a read's answer is queued: wait until the field shows the answer too.
        return static_cast<int>(dialog.lists().size()) > index && dialog.lists().at(static_cast<std::size_t>(index))->currentText() == name
               && !dialog.session().model().readPending()
               && dialog.valueField()->text() == dialog.session().model().valueText();
    }));
}

// Gone, deleted as the window's event loop would delete it.
bool gone(HomeWindow &w)
{
    return waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.page->findChild<OdriveBrowserDialog *>() == nullptr;
    });
}

void enter(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

TEST(OdriveBrowserDialog, walkDownWriteOnEnterAndFindThePathAgainOnReopening)
{
    HomeWindow w(false);
    OdriveBrowserDialog *dialog = openBrowser(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("ODrive"));
    EXPECT_EQ(shown(*dialog), QStringList{QStringLiteral("error")});
    EXPECT_EQ(dialog->valueField()->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog->valueField()->placeholderText(), QStringLiteral("parameter value"));

    // Functions and the nameless first entry are disabled in the model, and drawn grey.
    const auto *items = qobject_cast<QStandardItemModel *>(dialog->lists().front()->model());
    ASSERT_NE(items, nullptr);
    const QStandardItem *function = items->item(dialog->lists().front()->findText(QStringLiteral("save_configuration")));
    ASSERT_NE(function, nullptr);
    EXPECT_FALSE(function->isEnabled());
    EXPECT_FALSE(items->item(0)->isEnabled());
    EXPECT_TRUE(items->item(1)->isEnabled());
    EXPECT_NE(function->foreground().color(), items->item(1)->foreground().color());

    choose(*dialog, 0, QStringLiteral("axis0"));
    choose(*dialog, 1, QStringLiteral("controller"));
    choose(*dialog, 2, QStringLiteral("config"));
    choose(*dialog, 3, QStringLiteral("vel_limit"));
    EXPECT_EQ(shown(*dialog), (QStringList{"axis0", "controller", "config", "vel_limit"}));
    EXPECT_EQ(dialog->content()->height(), qRound(px(50 * 4 + 80)));
    EXPECT_FALSE(dialog->valueField()->text().isEmpty());

    // Leaving the field sends nothing; Enter does.
    dialog->valueField()->setText(QStringLiteral("3"));
    emit dialog->valueField()->editingFinished();
    EXPECT_EQ(w.page->state().motor().mcp().usbSession().worker().pendingJobs(), 0u);
    enter(dialog->valueField(), QStringLiteral("12.5"));
    ASSERT_TRUE(waitUntil([&] { return w.toasts.has(ToastKind::Success, QStringLiteral("Update Success")); }));
    for (const auto &t : w.toasts.toasts) {
        if (t.message == QLatin1String("Update Success")) {
            EXPECT_EQ(t.position, ToastPosition::centre());
        }
    }
    ASSERT_TRUE(waitUntil([&] { return dialog->valueField()->text() == QLatin1String("12.5"); }));

    // A panel inside the window, under the window's toasts; a tap beside it dismisses it.
    EXPECT_FALSE(dialog->isWindow());
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(gone(w));
    EXPECT_EQ(w.page->state().odrivePath, (QStringList{"axis0", "controller", "config", "vel_limit"}));

    dialog = openBrowser(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shown(*dialog), (QStringList{"axis0", "controller", "config", "vel_limit"}));
    EXPECT_EQ(dialog->valueField()->text(), QStringLiteral("12.5"));

    // Back at the top, a read-only property: its value shows, and Enter says the write failed.
    choose(*dialog, 0, QStringLiteral("vbus_voltage"));
    EXPECT_EQ(dialog->lists().size(), 1u);
    EXPECT_EQ(dialog->content()->height(), qRound(px(50 + 80)));
    enter(dialog->valueField(), QStringLiteral("30"));
    ASSERT_TRUE(waitUntil([&] { return w.toasts.has(ToastKind::Error, QStringLiteral("Update Failed: read-only")); }));
}

TEST(OdriveBrowserDialog, chineseTitleAndFailureText)
{
    HomeWindow w(true);
    OdriveBrowserDialog *dialog = openBrowser(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("ODrive参数"));
    choose(*dialog, 0, QStringLiteral("axis0"));
    enter(dialog->valueField(), QStringLiteral("1"));
    ASSERT_TRUE(waitUntil([&] { return w.toasts.has(ToastKind::Error, QStringLiteral("写入失败: 不是可写入的值 (object)")); }));
    QTest::keyClick(dialog->valueField(), Qt::Key_Escape);
    EXPECT_TRUE(gone(w));
}

} // namespace

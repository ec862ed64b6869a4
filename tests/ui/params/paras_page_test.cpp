// The parameters page frame offscreen, on a real Motor; over the bridge against the simulator
// where the motor has to answer.
#include "motor/motor_harness.h"
#include "support/log_capture.h"
#include "support/recording_toasts.h"

#include "ui/data/data_tab.h"
#include "ui/firmware/firmware_update_flow.h"
#include "ui/params/confirm_dialog.h"
#include "ui/params/paras_action_button.h"
#include "ui/params/paras_page.h"
#include "ui/shell/toast_sink.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using namespace rv;
using rv::test::LogCapture;
using rv::test::MotorHarness;
using rv::test::SimProcess;
using rv::test::waitUntil;

namespace {

struct PageBench
{
    explicit PageBench(bool chinese, const std::function<void(Preferences &)> &seed = {})
        : harness(chinese, seed), ui(chinese)
    {
        page = std::make_unique<ParasPage>(*harness.motor, harness.prefs, harness.platform, toasts, ui,
                                           ParasPageCallbacks{});
        page->resize(315, 800);
        page->show();
    }

    MotorHarness harness;
    UiContext ui;
    test::RecordingToasts toasts;
    std::unique_ptr<ParasPage> page;
};

// The debug lines of the page's Motor calls, in order.
QStringList motorCalls(const LogCapture &log)
{
    QStringList out;
    for (const QString &line : log.lines()) {
        for (const char *call : {"updateParametesInPrefs()", "updateParameters()", "resetParameters()",
                                 "shareParameters()", "updateFirmware()", "enterDfuMode()"})
            if (line == QStringLiteral("D:") + QString::fromLatin1(call))
                out << QString::fromLatin1(call);
    }
    return out;
}

QPoint centreOf(QWidget *w)
{
    return w->rect().center();
}

} // namespace

TEST(ParasPage, serialModeBuildsThreeTabsInEitherLanguageAndShowsTheRequestedOne)
{
    struct Case
    {
        bool chinese;
        QStringList labels;
        QString title;
        QStringList actions;
    };
    const Case cases[] = {
        {false, {QStringLiteral("PARAMETERS"), QStringLiteral("DRIVE"), QStringLiteral("DATA")},
         QStringLiteral("CONFIGURATIONS"), {QStringLiteral("SHARE"), QStringLiteral("UPDATE"), QStringLiteral("SYNC")}},
        {true, {QStringLiteral("电机参数"), QStringLiteral("驱动参数"), QStringLiteral("数据存储")},
         QStringLiteral("参数配置"), {QStringLiteral("分享"), QStringLiteral("升级"), QStringLiteral("同步")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chinese ? "zh" : "en");
        PageBench bench(c.chinese);
        ParasPage &page = *bench.page;
        EXPECT_EQ(page.tabs(), (QList<ParasTab>{ParasTab::Parameters, ParasTab::Drive, ParasTab::Data}));
        EXPECT_EQ(page.tabLabels(), c.labels);
        EXPECT_EQ(page.titleText(), c.title);
        // No motor: the title is one line.
        EXPECT_TRUE(page.titleDetailText().isEmpty());
        EXPECT_EQ((QStringList{page.shareButton()->text(), page.updateButton()->text(), page.syncButton()->text()}),
                  c.actions);
        // The buttons float left to right over the lower right corner.
        EXPECT_LT(page.shareButton()->x(), page.updateButton()->x());
        EXPECT_LT(page.updateButton()->x(), page.syncButton()->x());
        EXPECT_GT(page.syncButton()->geometry().bottom(), page.height() * 3 / 4);

        page.showTab(2);
        EXPECT_EQ(page.currentTabIndex(), 2);
        page.showTab(1);
        EXPECT_EQ(page.currentTabIndex(), 1);
        page.showTab(7);
        EXPECT_EQ(page.currentTabIndex(), 0);
    }
}

TEST(ParasPage, openingReloadsPreferencesThenListsRegularDataLogFilesOnce)
{
    PageBench bench(false);
    ParasPage &page = *bench.page;
    const QString folder = bench.harness.platform.documents + QStringLiteral("/Rotavisor/datalog");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/folder.csv")));
    for (const char *name : {"a.csv", "b.csv"}) {
        QFile file(folder + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(bench.harness.prefs.filePath(), folder + QStringLiteral("/link.csv")));

    // Another part of the program (or the command-line tool) writes the store behind our back.
    {
        QSettings other(bench.harness.prefs.filePath(), QSettings::IniFormat);
        other.setValue(QStringLiteral("logEnabled"), QStringLiteral("false"));
    }
    int listings = 0;
    QObject::connect(&page, &ParasPage::logListingChanged, [&] { ++listings; });
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        page.pageOpened();
        EXPECT_EQ(bench.harness.prefs.getBool(QStringLiteral("logEnabled")), std::optional<bool>(false));
        ASSERT_TRUE(waitUntil([&] { return page.logListing().files.size() == 2; }));
        QStringList names;
        for (const QString &path : page.logListing().files)
            names << QFileInfo(path).fileName();
        names.sort();
        EXPECT_EQ(names, (QStringList{QStringLiteral("a.csv"), QStringLiteral("b.csv")}));
        EXPECT_EQ(page.logListing().checked, (QList<bool>{false, false}));
        auto *data = qobject_cast<DataTab *>(page.tabBody(ParasTab::Data));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->shownFiles(), page.logListing().files);
        page.pageClosed();
        EXPECT_TRUE(page.logListing().files.isEmpty());
        EXPECT_TRUE(data->shownFiles().isEmpty());
    }
    EXPECT_EQ(listings, 4); // a listing and a clearing per opening

    // A listing still on its way when the drawer closes never lands.
    page.pageOpened();
    page.pageClosed();
    rv::test::drainEvents();
    EXPECT_TRUE(page.logListing().files.isEmpty());
}

TEST(ParasPage, updateWithoutAMotorOffersTheBoardsBootloaderAndCancellingSendsNothing)
{
    PageBench bench(false);
    LogCapture log;
    QTest::mouseClick(bench.page->updateButton(), Qt::LeftButton, {}, centreOf(bench.page->updateButton()));
    // No motor answers on the bridge: a board may wait there in its bootloader, so the page
    // asks before it picks a file.
    ConfirmDialog *question = bench.page->firmwareFlow()->question();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), QStringLiteral("No motor answers"));
    EXPECT_TRUE(bench.harness.platform.picks.empty());
    question->rejectButton()->click();
    rv::test::drainEvents();
    EXPECT_TRUE(bench.harness.platform.picks.empty());
    EXPECT_TRUE(motorCalls(log).isEmpty());
    EXPECT_EQ(bench.page->openDialog(), nullptr);
}

TEST(ParasPage, againstTheMotorSyncStoresBeforeWritingAndALongPressOnlyOpensTheResetQuestion)
{
    PageBench bench(false);
    MotorHarness &h = bench.harness;
    ParasPage &page = *bench.page;
    SimProcess sim;
    ASSERT_TRUE(sim.start(h.simArguments()));
    ASSERT_TRUE(h.waitPolling());
    ASSERT_TRUE(h.settle());
    page.pageOpened();
    page.refresh();
    EXPECT_EQ(page.titleDetailText(), QStringLiteral("(Rotavisor SIM SIM-1.0)"));

    std::vector<std::pair<QString, std::optional<int>>> outcomes;
    h.motor->setCommandObserver([&](const QString &name, std::optional<int> status) { outcomes.emplace_back(name, status); });

    // A long press: the RESET question, in English even though the title has no table entry, and
    // the release that ends the press sends nothing.
    LogCapture log;
    ParasActionButton *sync = page.syncButton();
    QTest::mousePress(sync, Qt::LeftButton, {}, centreOf(sync));
    ASSERT_TRUE(waitUntil([&] { return page.openDialog() != nullptr; }, 5000));
    QTest::mouseRelease(sync, Qt::LeftButton, {}, centreOf(sync));
    ConfirmDialog *dialog = page.openDialog();
    EXPECT_EQ(dialog->title(), QStringLiteral("Reset Parameters?"));
    EXPECT_EQ(dialog->content(), QStringLiteral("After resetting parameters, please unplug & restart, and calibrate the "
                                                "motor again, continue?"));
    EXPECT_EQ(dialog->acceptButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog->rejectButton()->text(), QStringLiteral("CANCEL"));
    rv::test::drainEvents();
    EXPECT_TRUE(motorCalls(log).isEmpty());
    dialog->rejectButton()->click();
    EXPECT_TRUE(waitUntil([&] { return page.openDialog() == nullptr; }));
    EXPECT_TRUE(motorCalls(log).isEmpty());

    // A tap: every parameter to the store first, then the edited one to the motor. The text is
    // still being typed when SYNC is tapped: SYNC takes it first.
    QLineEdit *maxCurrent = page.findChild<QLineEdit *>(QStringLiteral("param1"));
    ASSERT_NE(maxCurrent, nullptr);
    maxCurrent->selectAll();
    QTest::keyClicks(maxCurrent, QStringLiteral("7"));
    EXPECT_EQ(*h.motor->parameters().get(1), Number::integer(5)) << "nothing stored while typing";
    QTest::mouseClick(sync, Qt::LeftButton, {}, centreOf(sync));
    EXPECT_EQ(motorCalls(log), (QStringList{QStringLiteral("updateParametesInPrefs()"), QStringLiteral("updateParameters()")}));
    EXPECT_EQ(h.prefs.getString(QStringLiteral("NominalCurrent")), std::optional<QString>(QStringLiteral("7")));
    ASSERT_TRUE(waitUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes.back(), (std::pair<QString, std::optional<int>>(QStringLiteral("updateParameters"), 0)));
    // The motor took it: the read that follows a successful write brings 7 back.
    ASSERT_TRUE(waitUntil([&] { return h.motor->retrievedParameters().get(1) && *h.motor->retrievedParameters().get(1) == Number::integer(7); }));

    // Long press again, and this time OK: the reset, and the dialog goes.
    QTest::mousePress(sync, Qt::LeftButton, {}, centreOf(sync));
    ASSERT_TRUE(waitUntil([&] { return page.openDialog() != nullptr; }, 5000));
    QTest::mouseRelease(sync, Qt::LeftButton, {}, centreOf(sync));
    page.openDialog()->acceptButton()->click();
    EXPECT_TRUE(waitUntil([&] { return page.openDialog() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return outcomes.back().first == QStringLiteral("resetParameters"); }));
    EXPECT_EQ(outcomes.back().second, std::optional<int>(0));
    EXPECT_EQ(motorCalls(log).mid(2), QStringList{QStringLiteral("resetParameters()")});
}

TEST(ParasPage, anOpenDrawerFollowsTheMotorsReadsPositionAndLink)
{
    // The store holds what an earlier motor had: 9 A, 3000 rpm. The simulator holds 5 and 4500.
    PageBench bench(false, [](Preferences &prefs) {
        prefs.setString(QStringLiteral("NominalCurrent"), QStringLiteral("9"));
        prefs.setString(QStringLiteral("MaxSpeedRpm"), QStringLiteral("3000"));
    });
    MotorHarness &h = bench.harness;
    ParasPage &page = *bench.page;
    // Opened before any motor answers, and never refreshed by hand from here on.
    page.pageOpened();
    auto *current = page.findChild<QLineEdit *>(QStringLiteral("param1"));
    auto *speed = page.findChild<QLineEdit *>(QStringLiteral("param2"));
    auto *position = page.findChild<QLabel *>(QStringLiteral("position"));
    ASSERT_TRUE(current && speed && position);
    EXPECT_EQ(current->text(), QStringLiteral("9"));
    EXPECT_EQ(speed->text(), QStringLiteral("3000"));
    EXPECT_TRUE(page.titleDetailText().isEmpty());

    SimProcess sim;
    ASSERT_TRUE(sim.start(h.simArguments()));
    EXPECT_TRUE(waitUntil([&] { return current->text() == QStringLiteral("5"); }, 20000)) << current->text().toStdString();
    EXPECT_EQ(speed->text(), QStringLiteral("4500"));
    // The identification arrives on its own read: the title follows it.
    EXPECT_TRUE(waitUntil([&] { return page.titleDetailText() == QStringLiteral("(Rotavisor SIM SIM-1.0)"); }))
        << page.titleDetailText().toStdString();

    // Another host on the same bridge writes 6 A; the page shows it with the next read.
    {
        QTemporaryDir otherDir;
        Preferences otherPrefs(otherDir.filePath(QStringLiteral("other.ini")));
        otherPrefs.setString(SocketTransport::kBridgeAddressKey, MotorHarness::kBridgeAddress.toString());
        RecordingPlatformServices otherPlatform;
        Motor other(MotorEnvironment{DwLocalizations(false), otherPrefs, Clock::system(), otherPlatform, nullptr},
                    createSystemSerialPortDriver());
        other.mcp().socketTransport().setLocalEndpoint(QHostAddress(QHostAddress::LocalHost), 0);
        other.mcp().socketTransport().setBridgePort(h.simArguments().at(1).section(QLatin1Char(':'), 1).toUShort());
        ASSERT_TRUE(waitUntil([&] { return other.ready(); }, 20000));
        std::optional<int> written;
        other.setCommandObserver([&](const QString &name, std::optional<int> status) {
            if (name == QStringLiteral("updateParameters"))
                written = status.value_or(-1);
        });
        other.parameters().at(1) = Number::integer(6);
        other.updateParameters();
        ASSERT_TRUE(waitUntil([&] { return written.has_value(); }));
        ASSERT_EQ(written, std::optional<int>(0));
    }
    EXPECT_EQ(current->text(), QStringLiteral("5"));
    h.motor->retrieveParameters();
    EXPECT_TRUE(waitUntil([&] { return current->text() == QStringLiteral("6"); }, 10000)) << current->text().toStdString();

    // The zero card's position follows the motor while it turns.
    ASSERT_TRUE(h.waitPolling());
    const QString still = position->text();
    h.motor->startMotor();
    h.motor->execSpeedRamp(200, 0);
    EXPECT_TRUE(waitUntil([&] { return position->text() != still; }, 10000));
    h.motor->stopMotor();

    // The link goes: the driver's identification leaves the title.
    sim.stop();
    EXPECT_TRUE(waitUntil([&] { return page.titleDetailText().isEmpty(); }, 15000));
}

TEST(ParasPage, syncSendsWhatWasTypedAndRefusesWhileAFieldHoldsAnInvalidText)
{
    PageBench bench(false);
    MotorHarness &h = bench.harness;
    ParasPage &page = *bench.page;
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    rv::test::TracedSim sim;
    ASSERT_TRUE(sim.start(h.simArguments()));
    ASSERT_TRUE(h.waitPolling());
    ASSERT_TRUE(h.settle());
    page.pageOpened();
    page.refresh();
    int syncs = 0;
    h.motor->setCommandObserver([&](const QString &name, std::optional<int>) {
        syncs += name == QStringLiteral("updateParameters") ? 1 : 0;
    });
    const auto field = [&](const char *name) {
        QLineEdit *e = page.findChild<QLineEdit *>(QString::fromLatin1(name));
        EXPECT_NE(e, nullptr) << name;
        return e;
    };
    const auto type = [&](const char *name, const QString &text, bool finish) {
        QLineEdit *e = field(name);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        if (finish)
            QTest::keyClick(e, Qt::Key_Tab);
    };
    ParasActionButton *sync = page.syncButton();

    // Max Current 9 (done with Tab), CAN MASTER ID 3 (still under the cursor), then the button.
    type("param1", QStringLiteral("9"), true);
    type("param19", QStringLiteral("3"), false);
    QTest::mouseClick(sync, Qt::LeftButton, {}, centreOf(sync));
    // On the wire: the change set (user command 0) with id 1 = 9 and id 19 = 3 as int32.
    EXPECT_TRUE(waitUntil([&] { return sim.received("00 01 09 00 00 00 13 03 00 00 00"); }));
    // The motor holds them: the read that follows the write brings them back from the simulator.
    ASSERT_TRUE(waitUntil([&] {
        const Number *current = h.motor->retrievedParameters().get(1);
        const Number *master = h.motor->retrievedParameters().get(19);
        return current && master && *current == Number::integer(9) && *master == Number::integer(3);
    }));
    EXPECT_EQ(syncs, 1);

    // A CAN ID the wire cannot carry: SYNC names the field and sends nothing, not even the
    // valid edit beside it.
    type("param18", QStringLiteral("3000000000"), true);
    type("param1", QStringLiteral("11"), true);
    EXPECT_TRUE(field("param18")->property("invalid").toBool());
    bench.toasts.toasts.clear();
    QTest::mouseClick(sync, Qt::LeftButton, {}, centreOf(sync));
    ASSERT_FALSE(bench.toasts.toasts.empty());
    EXPECT_EQ(bench.toasts.toasts.back().message, QStringLiteral("Invalid values, nothing sent: CAN ID"));
    ASSERT_TRUE(h.settle());
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(syncs, 1);
    EXPECT_FALSE(sim.received("00 01 0b 00 00 00")) << "no change set left for the motor";
    EXPECT_FALSE(sim.received("12 00 5e d0 b2")) << "3000000000 wrapped to int32";
    EXPECT_FALSE(sim.received("12 00 a3 e1 11")) << "its prefix 300000000";
    EXPECT_EQ(*h.motor->retrievedParameters().get(18), Number::integer(1));

    // Mended, SYNC goes through with both.
    type("param18", QStringLiteral("4"), true);
    QTest::mouseClick(sync, Qt::LeftButton, {}, centreOf(sync));
    EXPECT_TRUE(waitUntil([&] { return sim.received("00 01 0b 00 00 00 12 04 00 00 00"); }));
    EXPECT_TRUE(waitUntil([&] { return syncs == 2; }));
}

TEST(ParasActionButton, aLongPressIsReportedOnceAndTheReleaseThatEndsItIsNoClick)
{
    ParasActionButton button(QStringLiteral(":/assets/params/sync.svg"), QStringLiteral("SYNC"));
    button.setLongPressEnabled(true);
    button.resize(button.sizeHint());
    button.show();
    int clicks = 0;
    int longPresses = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    QObject::connect(&button, &ParasActionButton::longPressed, [&] { ++longPresses; });
    const QPoint centre = centreOf(&button);

    QTest::mouseClick(&button, Qt::LeftButton, {}, centre);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(longPresses, 0);

    QTest::mousePress(&button, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(waitUntil([&] { return longPresses == 1; }, 5000));
    EXPECT_FALSE(button.isDown());
    QTest::mouseMove(&button, centre + QPoint(2, 2));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, centre + QPoint(2, 2));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(longPresses, 1);

    // The next tap is a tap again.
    QTest::mouseClick(&button, Qt::LeftButton, {}, centre);
    EXPECT_EQ(clicks, 2);
}

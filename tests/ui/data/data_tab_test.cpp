// The data tab offscreen, inside the parameters page on a real Motor, with real files in the
// test's documents folder.
#include "motor/motor_harness.h"
#include "support/recording_toasts.h"

#include "paramrows/data_log_selection.h"
#include "ui/data/data_log_folder_lister.h"
#include "ui/data/data_log_list.h"
#include "ui/data/data_tab.h"
#include "ui/params/confirm_dialog.h"
#include "ui/params/paras_page.h"
#include "ui/shell/int_extension.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <atomic>

using namespace rv;
using rv::test::MotorHarness;
using rv::test::waitUntil;

namespace {

// Builds a real ParasPage on a MotorHarness with CSV files written beforehand, and records every
// callback the page makes into lists that the tests compare. The files are written before the page
// is built and opened, so the first listing already contains them.
struct DataBench
{
    DataBench(bool chinese, const QStringList &names) : harness(chinese), ui(chinese)
    {
        // The folder sits under the harness's documents path, and each file gets one header line.
        folder = harness.platform.documents + QStringLiteral("/Rotavisor/datalog");
        EXPECT_TRUE(QDir().mkpath(folder));
        for (const QString &name : names) {
            QFile file(folder + QLatin1Char('/') + name);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("IA,IB,IC\r\n");
        }
        ParasPageCallbacks callbacks;
        callbacks.onMail = [this](const QStringList &paths) { mails.append(paths); };
        callbacks.onShare = [this](const QStringList &paths) { shares.append(paths); };
        callbacks.onOpenRecording = [this](const QString &path) { opened.append(path); };
        // logSeenByPage records the page's own logEnabled() at the moment of the callback, which
        // lets a test check that the page stored the new value before calling back.
        callbacks.onLogEnabledChanged = [this](bool on) {
            logCalls.append(on);
            logSeenByPage.append(page->logEnabled());
        };
        // The lambda reads beingWritten at call time, so a test can set it after the bench is
        // built.
        callbacks.currentLogFile = [this] { return beingWritten; };
        page = std::make_unique<ParasPage>(*harness.motor, harness.prefs, harness.platform, toasts, ui,
                                           std::move(callbacks));
        // The width is the page's design width scaled through px and rounded; the height of 900 is
        // fixed.
        page->resize(qRound(px(ParasPage::kDesignWidth)), 900);
        page->show();
        page->pageOpened();
        page->showTab(2);
        // The listing arrives later than the page opens, so the bench waits until the page's
        // listing holds exactly as many files as were written.
        EXPECT_TRUE(waitUntil([&] { return page->logListing().files.size() == names.size(); }));
        tab = qobject_cast<DataTab *>(page->tabBody(ParasTab::Data));
        EXPECT_TRUE(tab);
    }

    QString path(const char *name) const { return folder + QLatin1Char('/') + QString::fromLatin1(name); }
    DataLogList *list() const { return tab->fileList(); }
    // The row is the path's index in the files the tab shows, or -1 when the path is not shown.
    int row(const char *name) const { return static_cast<int>(tab->shownFiles().indexOf(path(name))); }
    void tap(const char *name)
    {
        // A click at the centre of the row's rectangle on the viewport stands for a user's tap.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->rowRect(row(name)).center());
    }
    // Holds the row until the question is up, then lets go.
    ConfirmDialog *longPress(const char *name)
    {
        // The press is held while the wait runs, so the dialog comes from holding the row; the
        // release follows, and the return value is whatever dialog is open (null if none ever
        // appeared).
        const QPoint at = list()->rowRect(row(name)).center();
        QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(waitUntil([&] { return tab->openDialog() != nullptr; }));
        QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, at);
        return tab->openDialog();
    }
    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
    QList<bool> buttonsEnabled() const
    {
        // The order is mail, share, delete, matching kAllOff and kAllOn below.
        return {tab->mailButton()->isEnabled(), tab->shareButton()->isEnabled(), tab->deleteButton()->isEnabled()};
    }
    QStringList checkedRows() const
    {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            if (list()->isRowChecked(i))
                out << QFileInfo(list()->pathAt(i)).fileName();
        out.sort(); // the folder lists in no particular order
        return out;
    }

    MotorHarness harness;
    UiContext ui;
    test::RecordingToasts toasts;
    QString folder;
    QString beingWritten;
    QList<QStringList> mails;
    QList<QStringList> shares;
    QStringList opened;
    QList<bool> logCalls;
    QList<bool> logSeenByPage;
    std::unique_ptr<ParasPage> page;
    DataTab *tab = nullptr;
};

// Expected results for buttonsEnabled, in its order of mail, share, delete.
const QList<bool> kAllOff{false, false, false};
const QList<bool> kAllOn{true, true, true};

} // namespace

TEST(DataTab, emptyFolderShowsTheRedLineInASmallCardWithTheButtonsOff)
{
    struct Case
    {
        bool chinese;
        QString empty;
        QStringList buttons;
        QString logLabel;
    };
    const Case cases[] = {
        {false, QStringLiteral("No LOG files!"), {QStringLiteral("MAIL"), QStringLiteral("SHARE"), QStringLiteral("DEL")},
         QStringLiteral("LOG Enabled")},
        {true, QStringLiteral("没有LOG文件!"), {QStringLiteral("邮件"), QStringLiteral("分享"), QStringLiteral("删除")},
         QStringLiteral("指标LOG存储")},
    };
    // Each language builds its own bench with no files, so the tab starts on its empty state.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chinese ? "zh" : "en");
        DataBench bench(c.chinese, {});
        DataTab &tab = *bench.tab;
        EXPECT_TRUE(tab.isVisible());
        EXPECT_TRUE(tab.emptyLabel()->isVisible());
        EXPECT_FALSE(tab.fileList()->isVisible());
        EXPECT_EQ(tab.emptyLabel()->text(), c.empty);
        EXPECT_EQ(tab.emptyLabel()->palette().color(QPalette::WindowText), QColor(0xF4, 0x43, 0x36));
        // Light text on the dark cards.
        EXPECT_GT(tab.findChild<QLabel *>(QStringLiteral("cardTitle"))->palette().color(QPalette::WindowText).lightness(),
                  200);
        // The empty state uses the smaller card height, which is compared after the same px
        // scaling and rounding.
        EXPECT_EQ(tab.fileCard()->height(), qRound(px(DataTab::kEmptyFileCardHeight)));
        EXPECT_EQ(tab.bottomSpace()->height(), qRound(px(DataTab::kBottomSpace)));
        EXPECT_EQ((QStringList{tab.mailButton()->text(), tab.shareButton()->text(), tab.deleteButton()->text()}),
                  c.buttons);
        EXPECT_EQ(bench.buttonsEnabled(), kAllOff);
        // Everything fits the drawer's width: nothing is cut at its edge.
        EXPECT_LE(tab.widget()->minimumSizeHint().width(), tab.viewport()->width());
        const QList<QLabel *> labels = tab.findChildren<QLabel *>();
        // The log checkbox's label is found among all the tab's labels by its exact text in this
        // language.
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel *l) { return l->text() == c.logLabel; }));
        // Clicking a disabled button hands nothing on.
        bench.click(tab.mailButton());
        EXPECT_TRUE(bench.mails.isEmpty());
    }
}

TEST(DataTab, tapsCheckInOrderAndMailAndShareHandOnThatOrderKeepingTheChoice)
{
    DataBench bench(false, {QStringLiteral("p.csv"), QStringLiteral("q.csv"), QStringLiteral("r.csv")});
    DataTab &tab = *bench.tab;
    // With files present, the card takes the full height and the empty label is hidden.
    EXPECT_EQ(tab.fileCard()->height(), qRound(px(DataTab::kFileCardHeight)));
    EXPECT_FALSE(tab.emptyLabel()->isVisible());
    QStringList names;
    for (int i = 0; i < bench.list()->count(); ++i)
        names << bench.list()->item(i)->text();
    // The names are sorted before comparing, because the folder lists files in no fixed order.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("p.csv"), QStringLiteral("q.csv"), QStringLiteral("r.csv")}));

    // Tapping in the order p, r, q makes the expected hand-on order differ from name order.
    for (const char *name : {"p.csv", "r.csv", "q.csv"})
        bench.tap(name);
    EXPECT_EQ(bench.buttonsEnabled(), kAllOn);
    // The expected list follows the order of the taps (p, r, q), not the order of the names.
    const QStringList prq{bench.path("p.csv"), bench.path("r.csv"), bench.path("q.csv")};
    bench.click(tab.mailButton());
    bench.click(tab.shareButton());
    bench.click(tab.mailButton());
    // Mail twice and share once each pass the same three paths in the same order, so handing files
    // on does not clear the choice.
    EXPECT_EQ(bench.mails, (QList<QStringList>{prq, prq}));
    EXPECT_EQ(bench.shares, QList<QStringList>{prq});
    // The page's stored listing also marks all three files as checked, not only the list widget.
    EXPECT_EQ(bench.page->logListing().checked, kAllOn);
    EXPECT_EQ(bench.list()->item(bench.row("q.csv"))->background().color(), DataLogList::kCheckedColour);

    // Unchecking: the file leaves the choice; an empty choice turns the buttons off.
    bench.tap("r.csv");
    bench.click(tab.mailButton());
    // After r is unchecked, mail passes p then q, which keeps their original tap order.
    EXPECT_EQ(bench.mails.last(), (QStringList{bench.path("p.csv"), bench.path("q.csv")}));
    EXPECT_EQ(bench.checkedRows().size(), 2);
    bench.tap("p.csv");
    bench.tap("q.csv");
    EXPECT_TRUE(bench.checkedRows().isEmpty());
    EXPECT_EQ(bench.buttonsEnabled(), kAllOff);
    EXPECT_NE(bench.list()->item(bench.row("q.csv"))->background().color(), DataLogList::kCheckedColour);

    // The page's refreshes (the home page rebuilds often) keep the checks.
    bench.tap("q.csv");
    // The refresh rebuilds from the page's state, and q must still be the only checked row
    // afterwards.
    bench.page->refresh();
    EXPECT_EQ(bench.checkedRows(), QStringList{QStringLiteral("q.csv")});
}

TEST(DataTab, openTakesExactlyOneCheckedFileToTheReviewPage)
{
    DataBench bench(true, {QStringLiteral("p.csv"), QStringLiteral("q.csv")});
    QToolButton *open = bench.tab->openButton();
    EXPECT_EQ(open->text(), QStringLiteral("打开"));
    struct Step
    {
        const char *tap;
        bool enabled;
    };
    // None checked, one, two (which one would be a guess), back to one.
    EXPECT_FALSE(open->isEnabled());
    // Tracing the steps: tapping q checks only q, so Open is enabled and opens q; tapping p makes
    // two checked, so Open is disabled and the click does nothing; tapping q again leaves only p,
    // so Open opens p. That gives the opened list q, p.
    for (const Step &step : {Step{"q.csv", true}, Step{"p.csv", false}, Step{"q.csv", true}}) {
        bench.tap(step.tap);
        EXPECT_EQ(open->isEnabled(), step.enabled) << step.tap;
        bench.click(open);
    }
    // Open hands on only a single path and never reaches the mail callback.
    EXPECT_EQ(bench.opened, (QStringList{bench.path("q.csv"), bench.path("p.csv")}));
    EXPECT_TRUE(bench.mails.isEmpty());
}

TEST(DataTab, longPressAsksThenDeletesThatFileOnlyAndDelTakesTheRest)
{
    DataBench bench(false, {QStringLiteral("p.csv"), QStringLiteral("q.csv"), QStringLiteral("r.csv")});
    DataTab &tab = *bench.tab;
    // p and r are checked first, so the later checks can show that the long press on q leaves that
    // choice alone.
    bench.tap("p.csv");
    bench.tap("r.csv");

    // The question, in English where the table has no words; "No" changes nothing.
    ConfirmDialog *dialog = bench.longPress("q.csv");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("Notice"));
    EXPECT_EQ(dialog->content(), QStringLiteral("Delete this LOG file?"));
    EXPECT_EQ(dialog->acceptButton()->text(), QStringLiteral("Yes"));
    EXPECT_EQ(dialog->rejectButton()->text(), QStringLiteral("No"));
    EXPECT_EQ(bench.checkedRows(), (QStringList{QStringLiteral("p.csv"), QStringLiteral("r.csv")})); // not toggled
    bench.click(dialog->rejectButton());
    EXPECT_TRUE(waitUntil([&] { return !tab.openDialog(); }));
    // Pending events are drained after the dialog goes away, so any work queued by "No" would have
    // run before the file is checked.
    rv::test::drainEvents();
    EXPECT_EQ(tab.shownFiles().size(), 3);
    EXPECT_TRUE(QFileInfo::exists(bench.path("q.csv")));

    // "Yes": Q goes from the disk and the list; P and R stay checked and MAIL passes exactly them.
    dialog = bench.longPress("q.csv");
    ASSERT_TRUE(dialog);
    bench.click(dialog->acceptButton());
    // Deleting is not immediate, so the test waits for the listing to drop to two files.
    ASSERT_TRUE(waitUntil([&] { return tab.shownFiles().size() == 2; }));
    EXPECT_FALSE(QFileInfo::exists(bench.path("q.csv")));
    EXPECT_EQ(bench.checkedRows(), (QStringList{QStringLiteral("p.csv"), QStringLiteral("r.csv")}));
    bench.click(tab.mailButton());
    EXPECT_EQ(bench.mails.last(), (QStringList{bench.path("p.csv"), bench.path("r.csv")}));

    // DEL, without a question: both go, the card shrinks and the buttons turn off.
    bench.click(tab.deleteButton());
    EXPECT_FALSE(tab.openDialog());
    // DEL opens no dialog, yet the deletion still arrives later, so the test waits for the list to
    // empty.
    ASSERT_TRUE(waitUntil([&] { return tab.shownFiles().isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(bench.path("p.csv")));
    EXPECT_FALSE(QFileInfo::exists(bench.path("r.csv")));
    EXPECT_EQ(bench.buttonsEnabled(), kAllOff);
    EXPECT_TRUE(tab.emptyLabel()->isVisible());
    EXPECT_EQ(tab.fileCard()->height(), qRound(px(DataTab::kEmptyFileCardHeight)));
}

TEST(DataTab, theFileBeingRecordedIsRefusedWithAToastAndStaysChecked)
{
    DataBench bench(false, {QStringLiteral("old.csv"), QStringLiteral("now.csv")});
    // The file named by currentLogFile is the one the tab must refuse to delete.
    bench.beingWritten = bench.path("now.csv");
    bench.tap("now.csv");
    bench.tap("old.csv");
    bench.click(bench.tab->deleteButton());
    // Only old.csv goes; the wait ends once one file is shown, and the drain lets the toast and
    // any re-check land before the checks.
    ASSERT_TRUE(waitUntil([&] { return bench.tab->shownFiles().size() == 1; }));
    rv::test::drainEvents();
    EXPECT_TRUE(QFileInfo::exists(bench.path("now.csv")));
    EXPECT_FALSE(QFileInfo::exists(bench.path("old.csv")));
    EXPECT_EQ(bench.checkedRows(), QStringList{QStringLiteral("now.csv")});
    // now.csv stays checked, so every button stays enabled after the partial delete.
    EXPECT_EQ(bench.buttonsEnabled(), kAllOn);
    EXPECT_TRUE(bench.toasts.has(ToastKind::Warning,
                                 QStringLiteral("The LOG file being recorded cannot be deleted: now.csv")));
}

TEST(DataTab, logBoxStoresOnThePageBeforeCallingBackAndPageChangesAreSilent)
{
    struct Case
    {
        bool chinese;
        QStringList dialogTexts; // the delete question in this language
    };
    const Case cases[] = {
        {false, {QStringLiteral("Notice"), QStringLiteral("Delete this LOG file?"), QStringLiteral("Yes"),
                 QStringLiteral("No")}},
        {true, {QStringLiteral("温馨提示"), QStringLiteral("确认删除指标LOG文件?"), QStringLiteral("是"),
                QStringLiteral("否")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chinese ? "zh" : "en");
        DataBench bench(c.chinese, {QStringLiteral("a.csv")});
        QCheckBox *box = bench.tab->logBox();
        EXPECT_TRUE(box->isChecked());
        // A user click calls back once with false, and at that moment the page already reports
        // false.
        bench.click(box);
        EXPECT_EQ(bench.logCalls, QList<bool>{false});
        EXPECT_EQ(bench.logSeenByPage, QList<bool>{false});
        EXPECT_FALSE(bench.page->logEnabled());
        EXPECT_FALSE(box->isChecked());
        // A change made from the page updates the box but calls back no more, so logCalls keeps
        // its single entry.
        bench.page->setLogEnabled(true);
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(bench.logCalls.size(), 1);

        ConfirmDialog *dialog = bench.longPress("a.csv");
        ASSERT_TRUE(dialog);
        EXPECT_EQ((QStringList{dialog->title(), dialog->content(), dialog->acceptButton()->text(),
                               dialog->rejectButton()->text()}),
                  c.dialogTexts);
        // The dialog is rejected so nothing is deleted before the next language's bench is built.
        dialog->reject();
    }
}

TEST(DataLogFolderLister, listsOnAWorkerAndDeliversOnlyTheLatestListingOnTheWindowsThread)
{
    DataLogFolderLister lister;
    QSemaphore release;
    // The worker writes this pointer while the test thread reads it, so it is atomic.
    std::atomic<QThread *> firstOn{nullptr};
    QList<QStringList> delivered;
    QThread *deliveredOn = nullptr;
    const auto listing = [](const QString &name) {
        DataLogListing l;
        l.files = QStringList{name};
        l.checked = QList<bool>{false};
        return l;
    };
    const auto keep = [&](const DataLogListing &l) {
        delivered << l.files;
        deliveredOn = QThread::currentThread();
    };
    // A folder that takes its time: the window's thread goes on meanwhile.
    lister.start([&] {
        firstOn = QThread::currentThread();
        release.acquire();
        return listing(QStringLiteral("first"));
    }, keep);
    ASSERT_TRUE(waitUntil([&] { return firstOn.load() != nullptr; }));
    EXPECT_NE(firstOn.load(), QThread::currentThread());
    EXPECT_TRUE(lister.busy());

    // The drawer opened again: only the newer listing lands.
    lister.start([&] { return listing(QStringLiteral("second")); }, keep);
    release.release();
    ASSERT_TRUE(waitUntil([&] { return !delivered.isEmpty() && !lister.busy(); }));
    // Waiting for the pool and then draining events makes sure a late delivery from the first job
    // would already have landed and been caught.
    QThreadPool::globalInstance()->waitForDone();
    rv::test::drainEvents();
    EXPECT_EQ(delivered, QList<QStringList>{QStringList{QStringLiteral("second")}});
    // The delivery callback ran on the test's own thread, not on the worker's.
    EXPECT_EQ(deliveredOn, QThread::currentThread());

    // Cancelled (the drawer closed): nothing lands.
    lister.start([&] { return listing(QStringLiteral("third")); }, keep);
    // Cancelling right after starting means the third listing is never delivered, so the count
    // stays at one.
    lister.cancel();
    QThreadPool::globalInstance()->waitForDone();
    rv::test::drainEvents();
    EXPECT_EQ(delivered.size(), 1);
}
